"""A decoder of dense strips written from docs/format.md section 10 alone, slow and plain:
the check that the page says enough to decode what the library writes."""

ACTIVITY_BOUNDS = [1, 2, 3, 4, 6, 8, 11, 15, 20, 27, 36, 48, 64, 90, 128]
CROSS_BOUNDS = [1, 2, 3, 5, 8, 13, 22]


class Damaged(Exception):
    pass


class RangeDecoder:
    def __init__(self, data):
        self.data, self.at, self.overrun = data, 0, 0
        self.range = 0xFFFFFFFF
        self.code = 0
        for _ in range(4):
            self.code = (self.code << 8) | self.next()

    def next(self):
        if self.at < len(self.data):
            self.at += 1
            return self.data[self.at - 1]
        self.overrun += 1
        return 0

    def normalise(self):
        while self.range < 1 << 24:
            self.range = (self.range << 8) & 0xFFFFFFFF
            self.code = ((self.code << 8) | self.next()) & 0xFFFFFFFF

    def symbol(self, freqs):
        total = sum(freqs)
        unit = self.range // total
        t = min(self.code // unit, total - 1)
        c = 0
        for k, f in enumerate(freqs):
            if c <= t < c + f:
                break
            c += f
        self.code = (self.code - unit * c) & 0xFFFFFFFF
        self.range = unit * freqs[k]
        self.normalise()
        return k

    def bits(self, n):
        self.range //= 1 << n
        t = min(self.code // self.range, (1 << n) - 1)
        self.code = (self.code - self.range * t) & 0xFFFFFFFF
        self.normalise()
        return t


def classify(value, bounds):
    return sum(1 for b in bounds if b <= value)


def clamp(v, lo, hi):
    return lo if v < lo else hi if v > hi else v


def decode(strip, width, rows):
    if len(strip) < 5 or strip[0] not in (0, 1):
        raise Damaged("tool")
    coder = RangeDecoder(strip[1:])
    if strip[0] == 1:
        return decode_palette(coder, width, rows)
    models = [[1] * 24 for _ in range(384)]
    means = [0] * 384
    corrections = [0] * 384
    weights = [[0] * 8 for _ in range(3)]
    above_v = [[0] * width for _ in range(3)]
    above_e = [[0] * width for _ in range(3)]
    pixels = []
    for y in range(rows):
        cur_v = [[0] * width for _ in range(3)]
        cur_e = [[0] * width for _ in range(3)]
        row = []
        for x in range(width):
            e_pixel = [0, 0]
            g_value = 0
            values = []
            for p in range(3):
                av, ae, cv, ce = above_v[p], above_e[p], cur_v[p], cur_e[p]
                def above(col):
                    if col < 0:
                        return av[0]
                    if col >= width:
                        return av[width - 1]
                    return av[col]
                def above_err(col):
                    return ae[col] if 0 <= col < width else 0
                def current(col):
                    return cv[col] if col >= 0 else av[0]
                def current_err(col):
                    return ce[col] if col >= 0 else 0
                w, ww = current(x - 1), current(x - 2)
                n, nw, ne = above(x), above(x - 1), above(x + 1)
                ew, en, ene, enw = current_err(x - 1), above_err(x), above_err(x + 1), above_err(x - 1)
                a = min(abs(w - nw) + abs(n - nw) + abs(ne - n) + abs(w - ww) + 2 * abs(ew) + abs(en), 1023)
                if p == 0:
                    cross = abs(ene) + abs(enw)
                elif p == 1:
                    cross = abs(e_pixel[0])
                else:
                    cross = abs(e_pixel[0]) + abs(e_pixel[1])
                cross = min(cross, 511)
                ctx = (16 * p + classify(a, ACTIVITY_BOUNDS)) * 8 + classify(cross, CROSS_BOUNDS)
                lo = 0 if p == 0 else -g_value
                hi = lo + 255
                if nw >= max(w, n):
                    med = min(w, n)
                elif nw <= min(w, n):
                    med = max(w, n)
                else:
                    med = w + n - nw
                q0 = clamp(e_pixel[0], -255, 255) if p >= 1 else 0
                q1 = clamp(e_pixel[1], -255, 255) if p == 2 else 0
                taps = [clamp(t, -255, 255) for t in (n - med, w - med, nw - med, ne - med, ww - med, en)] + [q0, q1]
                u = weights[p]
                f = (sum(uk * tk for uk, tk in zip(u, taps)) + (1 << 13)) >> 14
                g = clamp(med + f, lo, hi)
                pred = clamp(g + corrections[ctx], lo, hi)
                model = models[ctx]
                k = coder.symbol(model)
                model[k] += 24
                if sum(model) > 65512:
                    models[ctx] = model = [(fi + 1) // 2 for fi in model]
                if k < 16:
                    m = k
                else:
                    nb = 4 + (k - 16) // 2
                    m = (1 << nb) + ((k - 16) % 2) * (1 << (nb - 1)) + coder.bits(nb - 1)
                e = m // 2 if m % 2 == 0 else -(m + 1) // 2
                v = pred + e
                if v > hi:
                    v -= 256
                if v < lo:
                    v += 256
                cv[x], ce[x] = v, e
                d = v - g
                means[ctx] += (64 * d - means[ctx]) >> 4
                corrections[ctx] = (means[ctx] + 32) >> 6
                energy = 64 + sum(t * t for t in taps)
                s = (d << 20) >> energy.bit_length()
                weights[p] = [clamp(uk + ((s * tk) >> 11), -65536, 65536) for uk, tk in zip(u, taps)]
                if p == 0:
                    g_value = v
                if p < 2:
                    e_pixel[p] = e
                values.append(v)
            row.append((values[1] + values[0], values[0], values[2] + values[0]))
        pixels.append(row)
        above_v, above_e = cur_v, cur_e
    if coder.overrun:
        raise Damaged("read past the end")
    return pixels


class TokenModel:
    def __init__(self):
        self.freqs = [1] * 24

    def magnitude(self, coder):
        k = coder.symbol(self.freqs)
        self.freqs[k] += 24
        if sum(self.freqs) > 65512:
            self.freqs = [(f + 1) // 2 for f in self.freqs]
        if k < 16:
            return k
        nb = 4 + (k - 16) // 2
        return (1 << nb) + ((k - 16) % 2) * (1 << (nb - 1)) + coder.bits(nb - 1)


def decode_palette(coder, width, rows):
    if width == 0 or rows == 0:
        raise Damaged("a palette without pixels")
    count = coder.bits(8) + 1
    palette = [(coder.bits(8), coder.bits(8), coder.bits(8)) for _ in range(count)]
    models = [TokenModel() for _ in range(32)]
    escaped = TokenModel()
    above = [0] * width
    pixels = []
    for y in range(rows):
        current = [0] * width
        row = []
        previous_symbol = None
        for x in range(width):
            def at_above(col):
                return above[0] if col < 0 else above[width - 1] if col >= width else above[col]
            w = current[x - 1] if x >= 1 else above[0]
            n, ne, nw = at_above(x), at_above(x + 1), at_above(x - 1)
            candidates = []
            for c in (w, n, ne, nw):
                if c not in candidates:
                    candidates.append(c)
            ctx = (w == n) + 2 * (n == ne) + 4 * (w == nw) + 8 * (n == nw)
            ctx += 16 if previous_symbol == 0 else 0
            s = models[ctx].magnitude(coder)
            if s < 4:
                i = candidates[min(s, len(candidates) - 1)]
            else:
                i = min(escaped.magnitude(coder), count - 1)
            current[x] = i
            row.append(palette[i])
            previous_symbol = s
        pixels.append(row)
        above = current
    if coder.overrun:
        raise Damaged("read past the end")
    return pixels
