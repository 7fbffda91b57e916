#pragma once
// What a job says and hears: the function identifiers Execute accepts, the
// notifications a run sends, and the sink that receives them (the caller's
// IPagewrightEvents object; in-process, any implementation of JobEvents).
#include <cstdint>
#include <string>
#include <string_view>

namespace quillmark {

// Execute's function identifiers, compared exactly (letter case included).
inline constexpr std::string_view kFuncFull = "0";
inline constexpr std::string_view kFuncHeaderOnly = "YeMei";
inline constexpr std::string_view kFuncPageOnly = "YeMian";
inline constexpr std::string_view kFuncFontSizeOnly = "ZiHao";

// Message ids and texts. Numbers travel as decimal text.
inline constexpr std::string_view kMsgOpening = "0";
inline constexpr std::string_view kMsgOpeningText = "正在排版";
inline constexpr std::string_view kMsgHasTables = "2";
inline constexpr std::string_view kMsgHasTablesText = "有表格文档";
inline constexpr std::string_view kMsgHasPictures = "3";
inline constexpr std::string_view kMsgHasPicturesText = "有图片文档";
inline constexpr std::string_view kMsgDocumentDone = "100";
inline constexpr std::string_view kMsgDocumentDoneText = "完毕："; // followed by the file name
inline constexpr std::string_view kMsgJobDone = "101";
inline constexpr std::string_view kMsgJobDoneText = "处理完毕";

inline constexpr int16_t kErrNoWordProcessor = 1001;
inline constexpr std::string_view kErrNoWordProcessorText = "WORD发生错误！";

// The event interface IPagewrightEvents. Calls are synchronous; an implementation
// may throw, which the run ignores.
class JobEvents {
public:
  virtual ~JobEvents() = default;
  virtual void Message(const std::string &msgid, const std::string &msg,
                       const std::string &curDocNum, const std::string &allDocNum,
                       const std::string &docName) = 0;
  virtual void Error(int16_t errID, const std::string &errMsg) = 0;
  // How one document ended, after its "100": whether its output was written and,
  // when not, why; when written, any step that was skipped. Sinks that do not
  // handle it lose nothing.
  virtual void DocumentDone(const std::string &fileName, const std::string &outputPath,
                            bool written, const std::string &reason) {
    (void)fileName, (void)outputPath, (void)written, (void)reason;
  }
};

// The line the front end's message list shows for a notification ("有表格文档:a.doc",
// "完毕：a.doc", "WORD发生错误！"); empty for those that add no line ("0", "101").
std::string MessageListLine(std::string_view msgid, std::string_view msg, std::string_view docName);

} // namespace quillmark
