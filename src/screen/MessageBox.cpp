/*
 * Shows errors and asks yes-or-no questions in boxes that block until a key settles them.
 * ShowError takes its text from ErrorMessage, plays the tune and waits for one key. AskYesNo
 * builds its prompt and reads keys itself, while AskInDialogBox puts up a box and leaves the keys
 * to AskInShownBox. The question functions treat Esc and Enter differently, so their results are
 * not interchangeable.
 */
#include "screen/MessageBox.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/Gb2312.h"
#include "platform/Machine.h"
#include "screen/KeyWait.h"
#include "screen/ShownWindow.h"
#include "screen/Text.h"
#include "screen/Window.h"

namespace qh {
namespace {

struct ErrorText {
  ErrorCode code;
  const char* text;
};

// Every code with a message, in ascending order; the other codes of 1-171
// have an empty one.
constexpr ErrorText kMessages[] = {
    {1, "驱动器没有准备好"},
    {2, "目录没有找到"},
    {3, "文件忙"},
    {5, "找不到该文件"},
    {6, "数据表已被损坏"},
    {7, "主索引已被损坏"},
    {8, "主索引已过期"},
    {12, "该目录不能存取"},
    {13, "索引排序方式与数据表不同"},
    {14, "在单用户方式下工作，但目录是共享的"},
    {30, "数据类型不匹配"},
    {31, "参数越界"},
    {33, "参数非法"},
    {40, "内存空间不够，无法完成操作"},
    {41, "磁盘空间不够，无法完成操作"},
    {70, "已无可用的文件句柄"},
    {72, "已无可用的数据表句柄"},
    {73, "所给的日期非法"},
    {74, "字段名非法"},
    {75, "字段句柄非法"},
    {76, "数据表句柄非法"},
    {78, "引擎没有初始化"},
    {79, "发生过致命错误，不能继续运行"},
    {81, "两个数据表的结构不同"},
    {82, "引擎已做过初始化"},
    {83, "此操作不能在已打开的数据表上执行"},
    {86, "已无多余可用的临时名称"},
    {89, "记录没有找到"},
    {94, "数据表已被索引"},
    {95, "数据表未被索引"},
    {96, "副索引过期"},
    {97, "键值违例"},
    {99, "非法的数据表名"},
    {101, "到达数据表尾"},
    {102, "到达数据表首"},
    {103, "已无多余可用的记录句柄"},
    {104, "非法的记录句柄"},
    {105, "在空数据表上操作"},
    {108, "非法的文件名"},
    {112, "数据表的排列顺序非法"},
    {114, "非法的目录名"},
    {117, "缓冲区太小"},
    {118, "数据表忙"},
    {120, "未找到该数据表"},
    {121, "未找到副索引"},
    {122, "副索引已损坏"},
    {123, "副索引已打开"},
    {124, "磁盘有写保护"},
    {125, "记录太长，不能索引"},
    {126, "一般硬件错误"},
    {127, "栈空间不够，无法完成此操作"},
    {128, "数据表已满"},
    {129, "数据交换缓冲区不够，无法完成此操作"},
    {130, "数据表是SQL 复制的"},
    {133, "同时打开的文件数过多"},
    {136, "不能用非维护性的副索引修改无键数据表"},
    {140, "内存空间分配错误"},
    {141, "不能生成文本文件"},
    {142, "不能打开文本文件"},
    {143, "不能关闭文本文件"},
    {144, "不能删除文本文件"},
    {145, "表头包含的字符串太长"},
    {146, "需要打印的数据表项目太多"},
    {147, "查询的条件所包含的关系太多"},
    {148, "第一个日期应小于第二个日期"},
    {149, "此表项已经被选择过"},
    {150, "没有找到与此查询相关的存储信息"},
    {151, "没有找到与此统计相关的存储信息"},
    {152, "馅饼图角度计算错误"},
    {153, "不能按这个数据表项进行统计"},
    {154, "不能统计这个数据表项"},
    {155, "查找文本文件错误"},
    {156, "得到结果的数据表内容太多"},
    {157, "选择器结果错误"},
    {158, "查找查询相关存储信息错误"},
    {159, "查找统计相关存储信息错误"},
    {160, "初始化图形系统错误"},
    {161, "基础数据太少，不能预测"},
    {162, "数据库中无此商品"},
    {163, "查询的条件数过多"},
    {164, "输入的旧密码不正确"},
    {165, "两次输入的密码不一样，请重输"},
    {166, "系统用户，不能删除"},
    {167, "输入的密码错误，请重新输入"},
    {168, "统计的条目数太多，超过了系统容量"},
    {169, "不是系统用户，不能进行此操作"},
    // No outside tool to start: the message names the setting that gives one.
    {170, "找不到计算器程序 [programs] calculator"},
    {171, "找不到日历程序 [programs] calendar"},
};

struct ToneStep {
  uint16_t frequency, milliseconds;
};

// Beep passes all twelve steps on, the zero ones too; the eight sounding steps add up to 240
// milliseconds.
constexpr ToneStep kTune[12] = {{1318, 30}, {659, 30}, {1318, 30}, {659, 30}, {1318, 30}, {659, 30},
                                {1318, 30}, {659, 30}, {0, 0},     {0, 0},    {0, 0},     {0, 0}};

constexpr uint8_t kBoxStyle = WindowStyle::RaisedShadow;
constexpr uint8_t kBoxTextColour = 12;

// The fixed descriptions the boxes are copied from for each call.
constexpr ScreenWindow kErrorBox{kBoxStyle, 0, 160, 324, 448, 72, 7, nullptr};
constexpr ScreenWindow kQuestionBox{kBoxStyle, 0, 160, 248, 432, 72, 7, nullptr};
// These 70 bytes, 7 for the [Y/N]? mark with its space, 2 for the default letter with its space
// and the terminator fill the 80 bytes of text in AskYesNo.
constexpr size_t kQuestionBytes = 70;

// The question cut to its longest allowed length, never inside a character.
size_t QuestionLength(const char* question) {
  return Gb2312PrefixLength(question, std::strlen(question), kQuestionBytes);
}

}  // namespace

const char* ErrorMessage(ErrorCode code) {
  // The binary search needs kMessages in ascending order. Code 4 has no entry, so the search stops
  // at 5, the comparison fails and the result is empty.
  auto it = std::lower_bound(std::begin(kMessages), std::end(kMessages), code,
                             [](const ErrorText& e, ErrorCode c) { return e.code < c; });
  return it != std::end(kMessages) && it->code == code ? it->text : "";
}

void Beep() {
  Speaker* speaker = TheMachine().speaker.get();
  if (speaker == nullptr) return;
  for (const ToneStep& step : kTune) speaker->Tone(step.frequency, step.milliseconds);
}

ErrorCode ShowError(ErrorCode code) {
  // Zero shows nothing, so a caller can pass a result in untested.
  if (code == 0) return 0;
  // Declared before shown, which takes its address: locals are destroyed in reverse order, so the
  // box outlives its user.
  ScreenWindow box = kErrorBox;
  // A full store leaves the box unshown; the tune and the key wait still come.
  ShownWindow shown(&box);
  char number[8];
  std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(code));
  WindowText(&box, 16, 18, "错误 ", kBoxTextColour);
  WindowText(&box, 56, 18, number, kBoxTextColour);
  WindowText(&box, 80, 18, " :", kBoxTextColour);
  WindowText(&box, 112, 18, ErrorMessage(code), kBoxTextColour);
  WindowText(&box, 16, 36, "请按任一键继续...", kBoxTextColour);
  Beep();
  ReadKey();
  return code;
}

// Returns 1 for Y, 0 for N and 2 for Esc or Enter. The default only changes the letter shown, so
// the caller has to turn 2 into an answer. A null question is taken as empty.
uint8_t AskYesNo(const char* question, bool defaultYes) {
  char text[80];
  const char* q = question != nullptr ? question : "";
  size_t n = QuestionLength(q);
  std::memcpy(text, q, n);
  std::snprintf(text + n, sizeof text - n, " [Y/N]?%s", defaultYes ? " Y" : " N");
  const size_t length = std::strlen(text);

  ScreenWindow box = kQuestionBox;
  ShownWindow shown(&box);
  WindowText(&box, 16, 18, text, kBoxTextColour);
  // The cursor stands on the default letter.
  CursorOn();
  // A ten-byte question makes length 19, which puts the cursor in column 41.
  CursorAt(15, static_cast<uint8_t>(length + 22));
  uint8_t result = 2;
  for (;;) {
    KeyCode key = ReadKeyWithHelp(3);
    // The mask keeps the value in the range toupper accepts, since a joined key can exceed 255.
    char upper = static_cast<char>(std::toupper(key & 0xFF));
    if (upper == 'Y') {
      result = 1;
    } else if (upper == 'N') {
      result = 0;
    } else if (key == Key::Esc || key == Key::Enter) {
      result = 2;
    } else {
      Beep();
      continue;
    }
    break;
  }
  CursorOff();
  return result;
}

// Draws into a box the caller has already shown. Esc counts as no, Enter does not answer, and
// other keys are passed over without a beep.
uint8_t AskInShownBox(ScreenWindow* box, const char* question, int16_t dx, int16_t dy,
                      uint16_t topic) {
  WindowText(box, dx, dy, question, 15);
  for (;;) {
    const KeyCode key = ReadKeyWithHelp(topic);
    if (key == 'y' || key == 'Y') return 1;
    if (key == 'n' || key == 'N' || key == Key::Esc) return 0;
  }
}

// Keeps its own box up until AskInShownBox has the answer; dx and dy place the question inside it.
uint8_t AskInDialogBox(const char* question, int16_t dx, int16_t dy, uint16_t topic) {
  ScreenWindow box = kDialogBox;
  ShownWindow shown(&box);
  const uint8_t answer = AskInShownBox(&box, question, dx, dy, topic);
  return answer;
}

}  // namespace qh
