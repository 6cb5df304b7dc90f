// Types of the zantro package (zantro.mjs).

/** The two forms of a .zan file. */
export type Form = "classic" | "framed";

/** A status name of the library, such as "ZANTRO_ERROR_DAMAGED". */
export type StatusName =
  | "ZANTRO_ERROR_INVALID_ARGUMENT"
  | "ZANTRO_ERROR_UNSUPPORTED_LEVEL"
  | "ZANTRO_ERROR_UNSUPPORTED_SIZE"
  | "ZANTRO_ERROR_DAMAGED"
  | "ZANTRO_ERROR_NO_MEMORY"
  | "ZANTRO_ERROR_BUFFER_TOO_SMALL"
  | "ZANTRO_ERROR_LIMIT_EXCEEDED"
  | "ZANTRO_ERROR_CODER"
  | "ZANTRO_ERROR_STOPPED"
  | "ZANTRO_ERROR_CHECKSUM"
  | "ZANTRO_ERROR_UNSUPPORTED_VERSION"
  | "ZANTRO_ERROR_NEED_INPUT"
  | string;

/** Thrown for every failure the library reports. */
export class ZantroError extends Error {
  readonly status: StatusName;
}

export type Bytes = Uint8Array | Uint8ClampedArray | ArrayBuffer | ArrayBufferView;

export interface FileInfo {
  width: number;
  height: number;
  level: 0 | 1 | 2;
  form: Form;
  /** A framed file's version, "major.minor"; null for a classic file. */
  version: string | null;
  /** Rows per strip of a framed file (the last may have fewer); 0 for a classic file. */
  stripRows: number;
  /** Strips of a framed file; 0 for a classic file. */
  strips: number;
  stripCoding: "classic" | "dense";
  /** Whether the file carries checksums (a framed file), which decoding checks. */
  checksums: boolean;
  /** Bytes of each metadata item a framed file carries (0: none). */
  metadata: { iccProfile: number; exif: number; xmp: number };
}

export interface DecodeOptions {
  /** [start, stop): decode only rows start .. stop - 1. */
  rows?: [number, number];
  /** Threads to decode with (at most defaultThreads). */
  threads?: number;
  /** Refuse images of more pixels, before anything large is allocated; 0: no limit. */
  maxPixels?: number;
}

export interface DecodedImage {
  width: number;
  height: number;
  level: 0 | 1 | 2;
  form: Form;
  strips: number;
  /** The first row in data, and how many rows it holds (the whole image without rows). */
  firstRow: number;
  rows: number;
  /** RGBA, alpha 255, rows * width * 4 bytes. */
  data: Uint8ClampedArray;
}

export interface EncodeOptions {
  /** Write the framed form: strips with checksums and an index. */
  framed?: boolean;
  /** Rows per strip of a framed file; 0 or absent: about 1.25 megapixels a strip. */
  stripRows?: number;
  threads?: number;
}

/** A run of decoded rows: rows first .. first + count - 1, RGBA. */
export interface Rows {
  first: number;
  count: number;
  data: Uint8ClampedArray;
}

export function info(bytes: Bytes): FileInfo;
export function decode(bytes: Bytes, options?: DecodeOptions): DecodedImage;
/** Encodes RGBA pixels whose alpha is all 255; returns the .zan file's bytes. */
export function encode(rgba: Bytes, width: number, height: number, level?: 0 | 1 | 2, options?: EncodeOptions): Uint8Array;

export class Decoder {
  constructor(options?: { threads?: number; maxPixels?: number });
  /** Gives the next bytes; returns the rows they completed. */
  push(bytes: Bytes): Rows[];
  /** The end of the file: the last rows, or throws if bytes are missing. */
  finish(): Rows[];
  /** The file's facts once its header has arrived, else null. */
  info(): FileInfo | null;
  close(): void;
}

/** Decodes a stream of a file's bytes, yielding rows as they complete. */
export function decodeStream(stream: ReadableStream<Uint8Array>, options?: { threads?: number; maxPixels?: number }): AsyncGenerator<Rows & { info: FileInfo }, void, undefined>;

/** The library's version, "major.minor.patch". */
export const version: string;
/** Whether the threaded build was loaded. */
export const threaded: boolean;
/** Threads a call uses unless told otherwise. */
export const defaultThreads: number;
