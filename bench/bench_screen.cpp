// How long the screen layer takes for what the user waits on: a pull-down
// menu shown, drawn and hidden, a full-width text line, the readout.
#include <benchmark/benchmark.h>

#include "screen/ScreenText.h"
#include "screen/Text.h"
#include "screen/Window.h"
#include "support/TestMachine.h"

namespace {

using namespace qh;

void BM_PullDownMenu(benchmark::State& state) {
  test::TestMachine machine;
  ResetScreen();
  const char* items[] = {"1.销售合同录入", "2.销售合同修改", "3.合同生效", "4.执行登记",
                         "5.执行变更",     "6.合同删除",     "7.合同打印", "8.名片浏览",
                         "9.日记浏览",     "A.汇率浏览"};
  for (auto _ : state) {
    // Built anew in each pass, so every show starts from the same fields; 18 * 10 + 24 is 204, ten
    // rows of 18 and 24 over.
    ScreenWindow menu{0x83, 0, 152, 40, 160, 18 * 10 + 24, 7, nullptr};
    WindowShow(&menu);
    // Rows start at 0, 18, up to 162; only the first takes 14 and 2 instead of 0 and 7.
    for (int i = 0; i < 10; ++i)
      WindowTextField(&menu, 0, static_cast<int16_t>(18 * i), items[i], i == 0 ? 14 : 0,
                      i == 0 ? 2 : 7, 16);
    // Hiding is timed too, and pairs with the show so that menus do not pile up across passes.
    WindowHide(&menu);
  }
}
BENCHMARK(BM_PullDownMenu);

void BM_HelpLineText(benchmark::State& state) {
  test::TestMachine machine;
  ResetScreen();
  for (auto _ : state)
    DrawTextField(8, 426, "请输入您的选择，↑、↓键移动，PageUp、PageDn键上下翻页，Home键到头", 1, 7,
                  70);
}
BENCHMARK(BM_HelpLineText);

void BM_Readout(benchmark::State& state) {
  test::TestMachine machine;
  ResetScreen();
  // Filled before the timed loop, so only the readout is measured; the last row starts at 432.
  for (int row = 0; row < 25; ++row)
    DrawTextOpaque(0, static_cast<uint16_t>(18 * row),
                   "合同编号  签订日期  客户名称  金额 12345.67", 0, 7);
  // Keeps the compiler from dropping a readout whose result is otherwise unused.
  for (auto _ : state) benchmark::DoNotOptimize(ScreenTextReadout());
}
BENCHMARK(BM_Readout);

}  // namespace

BENCHMARK_MAIN();
