#pragma once
// The entropy coder's one error routine. Caller misuse of the coder (a wrong calling
// order, a buffer size or alphabet out of range, a block that overflows its buffer) and
// the coder's own failed allocations end here; damaged data never does.

namespace zantro {

// Writes "\n\n -> Arithmetic coding error: ", the message and "\n Execution terminated!\n"
// to standard error, then runs the final action: by default the process ends with status 1.
[[noreturn]] void codecError(const char* message);

// The final action of codecError. It must not return: the product ends the process, while a
// fuzz target throws to get control back. Returning anyway still ends the process.
using CodecErrorHandler = void (*)(const char* message);

// Replaces the final action; nullptr restores the default. For test and fuzz builds only.
void setCodecErrorHandler(CodecErrorHandler handler);

}  // namespace zantro
