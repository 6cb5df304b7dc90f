#pragma once
// The entropy coder's faults: caller misuse (a wrong calling order, a buffer size or alphabet
// out of range, a block that overflows its buffer) and the coder's own failed allocations.
// Damaged data is never a fault. A fault ends nothing: the codec or model that meets it
// keeps its message, refuses to go on, and the sequence functions return
// SequenceStatus::coderError with it, so that a host process outlives any input.

namespace zantro {

// A fault's message, a static string that is never freed; nullptr for no fault. Compare
// messages by their text: translation units may hold copies of the same string.
using CoderFault = const char*;

// The messages, one per kind of fault.
inline constexpr CoderFault kFaultSymbolCount = "invalid number of data symbols";
inline constexpr CoderFault kFaultModelMemory = "cannot assign model memory";
inline constexpr CoderFault kFaultBufferSize = "invalid codec buffer size";
inline constexpr CoderFault kFaultBufferInUse = "cannot set buffer while encoding or decoding";
inline constexpr CoderFault kFaultBufferMemory = "cannot assign memory for compressed data buffer";
inline constexpr CoderFault kFaultStartEncoder = "cannot start encoder";
inline constexpr CoderFault kFaultStopEncoder = "invalid to stop encoder";
inline constexpr CoderFault kFaultNoBuffer = "no code buffer set";
inline constexpr CoderFault kFaultOverflow = "code buffer overflow";
inline constexpr CoderFault kFaultStartDecoder = "cannot start decoder";
inline constexpr CoderFault kFaultStopDecoder = "invalid to stop decoder";

}  // namespace zantro
