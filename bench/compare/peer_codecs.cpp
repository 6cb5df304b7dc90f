/*
 * Holds the table of codec settings compiled into this executable and finds them by name. Each row
 * pairs an encoder and a decoder with the number handed to the encoder, so one function serves
 * several settings, as encodePng does for levels 1 and 6.
 */
#include "peer_codecs.h"

// Each executable holds the families it was built with (PEER_WITH_<family>): the whole-process
// runs use one executable per family, so no process loads and initialises a library it does not use.

const std::vector<PeerCodec>& peerCodecs() {
  // Built on the first call and kept until the program exits, so references and pointers to its
  // rows stay valid. Rows follow PeerCodec's field order, and a row that stops at the setting
  // leaves threaded false. jxlSetting(1, 4) gives 1 + 100 * 4 = 401.
  static const std::vector<PeerCodec> codecs = {
#ifdef PEER_WITH_CHARLS
      {"charls", "JPEG-LS (CharLS), lossless, sample-interleaved, no colour transform", encodeCharls, decodeCharls, 0},
      {"charls-hp1", "JPEG-LS (CharLS), lossless, sample-interleaved, HP1 colour transform", encodeCharls,
       decodeCharls, 1},
#endif
#ifdef PEER_WITH_PNG
      {"png-1", "PNG (libpng), 24-bit RGB, zlib level 1, libpng's default adaptive filters", encodePng, decodePng, 1},
      {"png-6", "PNG (libpng), 24-bit RGB, zlib level 6, libpng's default adaptive filters", encodePng, decodePng, 6},
#endif
#ifdef PEER_WITH_WEBP
      {"webp-z0", "WebP (libwebp) as cwebp -lossless -z 0 -exact: lossless preset 0, one thread", encodeWebp,
       decodeWebp, 0},
      {"webp-z6", "WebP (libwebp) as cwebp -lossless -z 6 -exact: lossless preset 6, one thread",
       encodeWebp, decodeWebp, 6},
      {"webp-z9", "WebP (libwebp) as cwebp -lossless -z 9 -exact: lossless preset 9, one thread", encodeWebp,
       decodeWebp, 9},
      {"webp-z0-mt", "WebP (libwebp) as cwebp -lossless -z 0 -exact -mt: lossless preset 0, encoder threads on "
       "(thread_level 1); decoder with use_threads (its lossless path has one thread)", encodeWebpThreaded,
       decodeWebpThreaded, 0, true},
#endif
#ifdef PEER_WITH_JXL
      {"jxl-e1", "JPEG XL (libjxl) lossless as cjxl -d 0 -e 1, no parallel runner", encodeJxl, decodeJxl, 1},
      {"jxl-e3", "JPEG XL (libjxl) lossless as cjxl -d 0 -e 3, no parallel runner", encodeJxl, decodeJxl, 3},
      {"jxl-e7", "JPEG XL (libjxl) lossless as cjxl -d 0 -e 7 (cjxl's default effort), no parallel runner",
       encodeJxl, decodeJxl, 7},
      {"jxl-e1-t4", "JPEG XL (libjxl) lossless, effort 1, the library's thread pool of 4 threads on both sides",
       encodeJxl, decodeJxlFourThreads, jxlSetting(1, 4), true},
#endif
#ifdef PEER_WITH_QOI
      {"qoi", "QOI (reference header), 3 channels, sRGB", encodeQoi, decodeQoi, 0},
#endif
  };
  return codecs;
}

// Returns the address of the row itself, which the caller must not free, or null when the name is
// unknown or its family was not built in.
const PeerCodec* findPeerCodec(const std::string& name) {
  for (const PeerCodec& codec : peerCodecs())
    if (name == codec.name) return &codec;
  return nullptr;
}
