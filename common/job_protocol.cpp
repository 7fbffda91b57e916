#include "common/job_protocol.h"

namespace quillmark {

std::string MessageListLine(std::string_view msgid, std::string_view msg,
                            std::string_view docName) {
  if (msgid == kMsgHasTables || msgid == kMsgHasPictures)
    return std::string(msg) + ":" + std::string(docName);
  if (msgid == kMsgDocumentDone)
    return std::string(msg);
  return {};
}

} // namespace quillmark
