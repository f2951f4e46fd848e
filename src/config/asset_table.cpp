/*
 * Looks up built-in files by key and unpacks them on demand. `get` finds the entry and hands it to
 * `decompress`, which runs a fresh Brotli decoder over it, so nothing is cached and repeated calls
 * decode again. The table holds only a view of the entries, whose storage must outlive it.
 */
#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

#include "config/assets.h"

namespace brenvale::config {
namespace {

constexpr std::size_t kChunk = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// Streams the compressed bytes through 4096-byte input and output buffers into a fresh
// string. nullopt when the data is not a complete Brotli stream.
std::optional<std::string> decompress(const AssetEntry& entry) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  std::string out;
  // `size` serves only as a capacity hint here; the loop ends on the decoder's result.
  out.reserve(entry.size);

  std::array<std::uint8_t, kChunk> input;
  std::array<std::uint8_t, kChunk> output;
  std::span<const std::uint8_t> remaining = entry.compressed;
  const std::uint8_t* next_in = input.data();
  std::size_t available_in = 0;
  while (true) {
    // Refills only once the buffer is used up, because the decoder may stop on a full output
    // buffer with input left; refilling then would overwrite unread bytes. A 5000-byte entry is
    // fed as 4096 and then 904 bytes.
    if (available_in == 0 && !remaining.empty()) {
      std::size_t take = std::min(kChunk, remaining.size());
      std::copy_n(remaining.begin(), take, input.begin());
      remaining = remaining.subspan(take);
      next_in = input.data();
      available_in = take;
    }
    std::uint8_t* next_out = output.data();
    std::size_t available_out = output.size();
    BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Appends before looking at the result, since the final successful call can also carry output.
    out.append(reinterpret_cast<const char*>(output.data()), output.size() - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0 || !remaining.empty()) return std::nullopt;  // bytes after the end
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (remaining.empty()) return std::nullopt;  // truncated
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      default:
        return std::nullopt;
    }
  }
}

}  // namespace

AssetTable::AssetTable(std::span<const AssetEntry> entries) : entries_(entries) {}

const AssetEntry* AssetTable::find(std::string_view key) const {
  for (const AssetEntry& entry : entries_) {
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

std::optional<std::string> AssetTable::get(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (!entry) return std::nullopt;
  return decompress(*entry);
}

}  // namespace brenvale::config
