// The key script's shot and dump commands. Kept apart from the text record
// so that only a program that takes screenshots needs the PNG writer.
#include <cstdio>

#include "platform/Machine.h"
#include "platform/Png.h"
#include "screen/ScreenText.h"

namespace qh {

void ScreenScriptActions::Shot(const std::string& name) {
  const std::string path = outDir_ + "/" + name + ".png";
  if (!WritePng(TheMachine().screen, path)) std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

void ScreenScriptActions::Dump(const std::string& name) {
  const std::string path = outDir_ + "/" + name + ".txt";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return;
  }
  const std::string text = ScreenTextReadout();
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

}  // namespace qh
