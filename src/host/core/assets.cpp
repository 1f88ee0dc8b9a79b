/*
 * Answers a request URL from interface files held in memory. serve_url reduces the URL to a path,
 * turns that into an asset key, looks the key up in the context and decompresses the match with
 * Brotli. A foreign URL and an unknown key end in the same 404, while an exception from
 * decompression becomes a 500 answer.
 */
#include "core/assets.h"

#include <brotli/decode.h>

#include <optional>
#include <stdexcept>

namespace ks::host {

std::string decompress_asset(const EmbeddedAsset& asset) {
  std::string out;
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  std::size_t available_in = asset.brotli_data.size();
  const uint8_t* next_in = asset.brotli_data.data();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    // With no output space offered, the decoder keeps its output in its own buffer;
    // BrotliDecoderTakeOutput then hands it over, a size of 0 asking for all that is ready.
    std::size_t available_out = 0;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, nullptr, nullptr);
    std::size_t size = 0;
    const uint8_t* chunk = BrotliDecoderTakeOutput(state, &size);
    out.append(reinterpret_cast<const char*>(chunk), size);
  }
  BrotliDecoderDestroyInstance(state);
  // All input was given at once, so a decoder still asking for more has truncated data and fails
  // here too.
  if (result != BROTLI_DECODER_RESULT_SUCCESS) throw std::runtime_error("damaged embedded file");
  return out;
}

namespace {

constexpr const char* kFailureType = "text/plain; charset=utf-8";

// The asset key of a request path: the start page for "/".
std::string asset_key(std::string_view url_path, std::string_view start_page) {
  std::string key(url_path);
  if (key == "/") key += start_page;
  return key;
}

// The path of a URL of this origin ("/" for the origin itself), without its
// query and fragment; nothing for a URL of any other origin.
std::optional<std::string> own_url_path(std::string_view url, std::string_view own_origin) {
  if (!url.starts_with(own_origin)) return std::nullopt;
  std::string_view rest = url.substr(own_origin.size());
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') return std::nullopt;
  rest = rest.substr(0, rest.find_first_of("?#"));
  return rest.empty() ? std::string("/") : std::string(rest);
}

}  // namespace

ServedFile serve_url(const AppContext& context, std::string_view url, std::string_view own_origin) {
  const auto path = own_url_path(url, own_origin);
  const EmbeddedAsset* asset = path ? context.find_asset(asset_key(*path, context.window.start_page)) : nullptr;
  if (asset == nullptr) return {404, kFailureType, "not found"};
  try {
    const std::string charset = asset->mime_type.starts_with("text/") ? "; charset=utf-8" : "";
    return {200, std::string(asset->mime_type) + charset, decompress_asset(*asset)};
  } catch (const std::exception& error) {
    return {500, kFailureType, error.what()};
  }
}

}  // namespace ks::host
