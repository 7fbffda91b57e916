#pragma once
// Where the programs keep their files. A portable build (a program folder the user
// can write to) keeps them beside the executable; an installed one uses the XDG
// folders of the user.
#include <string>

namespace quillmark {

// The folder of the running executable, without a trailing "/".
std::string ExecutableFolder();
bool IsWritableFolder(const std::string &folder);
// $XDG_CONFIG_HOME/quillmark (default ~/.config/quillmark); not created here.
std::string UserConfigFolder();
// $XDG_STATE_HOME/quillmark (default ~/.local/state/quillmark); not created here.
std::string UserStateFolder();
// The executable's folder when writable, else fallback (created, with its parents).
std::string PortableOr(const std::string &fallback);

} // namespace quillmark
