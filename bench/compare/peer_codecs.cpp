#include "peer_codecs.h"

const std::vector<PeerCodec>& peerCodecs() {
  static const std::vector<PeerCodec> codecs = {
      {"charls", "JPEG-LS (CharLS), lossless, sample-interleaved, no colour transform", encodeCharls, decodeCharls, 0},
      {"charls-hp1", "JPEG-LS (CharLS), lossless, sample-interleaved, HP1 colour transform", encodeCharls,
       decodeCharls, 1},
      {"png-1", "PNG (libpng), 24-bit RGB, zlib level 1, libpng's default adaptive filters", encodePng, decodePng, 1},
      {"png-6", "PNG (libpng), 24-bit RGB, zlib level 6, libpng's default adaptive filters", encodePng, decodePng, 6},
      {"webp-m0", "WebP (libwebp) lossless, method 0, quality 75, exact", encodeWebp, decodeWebp, 0},
      {"webp-m4", "WebP (libwebp) lossless, method 4 (default), quality 75, exact", encodeWebp, decodeWebp, 4},
      {"jxl-e1", "JPEG XL (libjxl) lossless, effort 1, no parallel runner", encodeJxl, decodeJxl, 1},
      {"jxl-e3", "JPEG XL (libjxl) lossless, effort 3, no parallel runner", encodeJxl, decodeJxl, 3},
      {"qoi", "QOI (reference header), 3 channels, sRGB", encodeQoi, decodeQoi, 0},
  };
  return codecs;
}

const PeerCodec* findPeerCodec(const std::string& name) {
  for (const PeerCodec& codec : peerCodecs())
    if (name == codec.name) return &codec;
  return nullptr;
}
