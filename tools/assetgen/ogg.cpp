// Vorbis encoding: the standard analysis loop of libvorbis, with pages collected in memory.
#include "ogg.hpp"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace assetgen {

namespace {

// Owns the libvorbis and libogg state and clears it in reverse order of set-up.
struct Encoder {
  vorbis_info info{};
  vorbis_comment comment{};
  vorbis_dsp_state dsp{};
  vorbis_block block{};
  ogg_stream_state stream{};
  // Each flag is set only after its matching init call succeeds, so an early return from
  // encode_ogg makes the destructor clear only the state that was set up.
  bool info_ready = false, dsp_ready = false, stream_ready = false;

  ~Encoder() {
    if (stream_ready) ogg_stream_clear(&stream);
    if (dsp_ready) {
      vorbis_block_clear(&block);
      vorbis_dsp_clear(&dsp);
    }
    vorbis_comment_clear(&comment);
    if (info_ready) vorbis_info_clear(&info);
  }
};

void append(std::vector<std::uint8_t>& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

common::expected<std::vector<std::uint8_t>, std::string> encode_ogg(const Track& track) {
  Encoder e;
  vorbis_info_init(&e.info);
  e.info_ready = true;
  // One channel at kSampleRate with VBR quality 0.3.
  if (vorbis_encode_init_vbr(&e.info, 1, kSampleRate, 0.3f) != 0)
    return common::unexpected(std::string("ogg: encoder set-up failed"));
  vorbis_comment_init(&e.comment);
  if (vorbis_analysis_init(&e.dsp, &e.info) != 0 || vorbis_block_init(&e.dsp, &e.block) != 0)
    return common::unexpected(std::string("ogg: analysis set-up failed"));
  e.dsp_ready = true;
  if (ogg_stream_init(&e.stream, 0x47494c44) != 0)  // fixed serial
    return common::unexpected(std::string("ogg: stream set-up failed"));
  e.stream_ready = true;

  std::vector<std::uint8_t> out;
  ogg_packet header, comment_header, code_header;
  // The three Vorbis header packets go in first, and the flush forces them onto pages of their own
  // before any audio.
  vorbis_analysis_headerout(&e.dsp, &e.comment, &header, &comment_header, &code_header);
  ogg_stream_packetin(&e.stream, &header);
  ogg_stream_packetin(&e.stream, &comment_header);
  ogg_stream_packetin(&e.stream, &code_header);
  ogg_page page;
  while (ogg_stream_flush(&e.stream, &page) != 0) append(out, page);

  const std::vector<float>& samples = track.samples();
  constexpr std::size_t kChunk = 1024;
  std::size_t pos = 0;
  bool eos = false;
  while (!eos) {
    // Takes at most 1024 samples per pass, and 0 once pos reaches the end; 2500 samples give
    // passes of 1024, 1024 and 452, then 0.
    std::size_t n = std::min(kChunk, samples.size() - pos);
    if (n > 0) {
      // Only buffer[0] is filled, because the encoder was set up for one channel.
      float** buffer = vorbis_analysis_buffer(&e.dsp, static_cast<int>(n));
      std::copy(samples.begin() + static_cast<std::ptrdiff_t>(pos),
                samples.begin() + static_cast<std::ptrdiff_t>(pos + n), buffer[0]);
      pos += n;
    }
    vorbis_analysis_wrote(&e.dsp, static_cast<int>(n));  // 0 marks the end of the input
    // Drains all the finished work: analysed blocks become packets, packets go into the stream,
    // and full pages are appended to out.
    while (vorbis_analysis_blockout(&e.dsp, &e.block) == 1) {
      vorbis_analysis(&e.block, nullptr);
      vorbis_bitrate_addblock(&e.block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&e.dsp, &packet) == 1) {
        ogg_stream_packetin(&e.stream, &packet);
        // Stops taking pages once the end-of-stream page has been appended.
        while (!eos && ogg_stream_pageout(&e.stream, &page) != 0) {
          append(out, page);
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
    // After the end of input has been signalled and no end-of-stream page has come out, the
    // remaining pages are flushed and the loop ends either way.
    if (n == 0 && !eos) {
      // Everything is analysed; flush whatever the stream still holds.
      while (ogg_stream_flush(&e.stream, &page) != 0) {
        append(out, page);
        if (ogg_page_eos(&page)) eos = true;
      }
      eos = true;
    }
  }
  return out;
}

}  // namespace assetgen
