#pragma once
// The facts of a zantro_file_info as the package's JavaScript reads them: kFileFactWords 32-bit
// words in one fixed layout, whatever the header's struct grows to. Width, height, level,
// form, version major and minor, strip rows, strips, the three metadata sizes, and the
// strips' coding.
#include <cstdint>

#include "zantro/zantro.h"

constexpr int kFileFactWords = 12;

inline void storeFileFacts(const zantro_file_info& info, int32_t* words) {
  words[0] = info.width;
  words[1] = info.height;
  words[2] = info.level;
  words[3] = info.form;
  words[4] = info.version_major;
  words[5] = info.version_minor;
  words[6] = info.strip_rows;
  words[7] = info.strips;
  words[8] = static_cast<int32_t>(info.metadata.icc_profile_size);
  words[9] = static_cast<int32_t>(info.metadata.exif_size);
  words[10] = static_cast<int32_t>(info.metadata.xmp_size);
#ifdef ZANTRO_CODING_DENSE
  words[11] = info.strip_coding;
#else
  words[11] = 0;
#endif
}
