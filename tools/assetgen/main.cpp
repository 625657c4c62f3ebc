// assetgen: builds the asset bundle the practice server sends, from the content directory.
//   assetgen --content DIR --out FILE [--dump DIR] [--icon FILE]
// Prints the bundle's CRC-32 (the checksum clients compare) when it is done. --dump also writes
// every texture and sound as its own file, for looking at the art; --icon writes the game's icon
// (a PNG for the desktop menu).
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "atomic_file.hpp"
#include "bundle.hpp"
#include "content_loader.hpp"
#include "icons.hpp"
#include "png.hpp"
#include "protocol/codec.hpp"

namespace {

int usage(std::FILE* to) {
  std::fprintf(to,
               "usage: assetgen --content DIR --out FILE [--dump DIR] [--icon FILE]\n"
               "  --content DIR  content directory (cards.json, items.json, translations/)\n"
               "  --out FILE     where to write the encoded asset bundle\n"
               "  --dump DIR     also write each texture (.png) and sound (.ogg) into DIR\n"
               "  --icon FILE    also write the game's icon (.png) to FILE\n");
  return to == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string content_dir, out_file, dump_dir, icon_file;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") return usage(stdout);
    if ((arg == "--content" || arg == "--out" || arg == "--dump" || arg == "--icon") && i + 1 < argc) {
      (arg == "--content" ? content_dir : arg == "--out" ? out_file : arg == "--dump" ? dump_dir : icon_file) =
          argv[++i];
    } else {
      std::fprintf(stderr, "assetgen: unexpected argument \"%s\"\n", argv[i]);
      return usage(stderr);
    }
  }
  if (content_dir.empty() || out_file.empty()) return usage(stderr);

  auto content = content::load_content(content_dir);
  if (!content) {
    std::fprintf(stderr, "assetgen: %s\n", content.error().text().c_str());
    return 1;
  }
  auto bundle = assetgen::build_bundle(*content);
  if (!bundle) {
    std::fprintf(stderr, "assetgen: %s\n", bundle.error().c_str());
    return 1;
  }
  std::vector<std::uint8_t> bytes = assetgen::encode_bundle(*bundle);
  if (auto written = common::write_file_atomic(out_file, bytes); !written) {
    std::fprintf(stderr, "assetgen: cannot write %s: %s\n", out_file.c_str(), written.error().message().c_str());
    return 1;
  }
  if (!dump_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(dump_dir, ec);
    auto dump = [&](const auto& list, const char* extension) {
      for (const auto& [name, data] : list) {
        // Names come from our own content, but keep every file inside the dump directory.
        if (name.find('/') != std::string::npos || name.starts_with(".")) continue;
        std::filesystem::path path = std::filesystem::path(dump_dir) / (name + extension);
        if (auto w = common::write_file_atomic(path, data.span()); !w)
          std::fprintf(stderr, "assetgen: cannot write %s: %s\n", path.c_str(), w.error().message().c_str());
      }
    };
    dump(bundle->textures, ".png");
    dump(bundle->sounds, ".ogg");
  }
  if (!icon_file.empty()) {
    auto png = assetgen::encode_png(assetgen::paint_game_icon());
    if (!png) {
      std::fprintf(stderr, "assetgen: cannot encode the icon: %s\n", png.error().c_str());
      return 1;
    }
    if (auto w = common::write_file_atomic(icon_file, *png); !w) {
      std::fprintf(stderr, "assetgen: cannot write %s: %s\n", icon_file.c_str(), w.error().message().c_str());
      return 1;
    }
  }
  std::printf("assetgen: %s: %zu textures, %zu sounds, %zu languages, %zu bytes, crc32 %08x\n",
              out_file.c_str(), bundle->textures.size(), bundle->sounds.size(), bundle->translations.size(),
              bytes.size(), static_cast<unsigned>(common::protocol::crc32_of(bytes)));
  return 0;
}
