"""zantro.encode, decode and info: round trips, layouts, the command's bytes, refusals."""

import ast
import os
import pathlib
import pickle
import re
import subprocess

import numpy
import pytest
from PIL import Image

import zantro
from conftest import REPOSITORY, SAMPLE_PPM, noise, textured

LEVELS = [0, 1, 2]


@pytest.mark.parametrize("level", LEVELS)
@pytest.mark.parametrize("shape", [(1, 1), (1, 257), (255, 1), (7, 13), (64, 48), (0, 5), (5, 0)])
@pytest.mark.parametrize("make", [textured, noise])
def test_round_trip_of_generated_images(make, shape, level):
    image = make(*shape, seed=sum(shape))
    data = zantro.encode(image, level)
    assert zantro.info(data) == (shape[1], shape[0], level)
    decoded = zantro.decode(data)
    assert decoded.dtype == numpy.uint8 and decoded.flags.c_contiguous
    numpy.testing.assert_array_equal(decoded, image)


@pytest.mark.parametrize("level", LEVELS)
def test_round_trip_of_the_photograph(photo, level):
    numpy.testing.assert_array_equal(zantro.decode(zantro.encode(photo, level)), photo)


# Views the encoder reads in place (crops) and ones it must copy first (the rest).
VIEWS = {
    "crop": lambda a: a[17:301, 33:290],
    "odd crop": lambda a: a[1:2, 5:6],
    "every other row": lambda a: a[::2],
    "every third column": lambda a: a[:, ::3],
    "flipped rows": lambda a: a[::-1],
    "flipped columns": lambda a: a[:, ::-1],
    "channels reversed": lambda a: a[:, :, ::-1],
    "fortran order": numpy.asfortranarray,
    "transposed": lambda a: a.transpose(1, 0, 2),
    "broadcast row": lambda a: numpy.broadcast_to(a[:1], a.shape),
    "read-only": lambda a: _read_only(a),
}


def _read_only(array):
    view = array.view()
    view.flags.writeable = False
    return view


@pytest.mark.parametrize("view", VIEWS.values(), ids=VIEWS.keys())
def test_strided_views_code_their_own_pixels(photo, view):
    image = view(photo)
    data = zantro.encode(image, 1)
    assert data == zantro.encode(numpy.ascontiguousarray(image), 1)
    numpy.testing.assert_array_equal(zantro.decode(data), image)


def test_pillow_images_and_bytes_like_inputs(photo):
    data = zantro.encode(Image.fromarray(photo))
    assert data == zantro.encode(photo)
    for form in (bytearray(data), memoryview(data), numpy.frombuffer(data, numpy.uint8)):
        numpy.testing.assert_array_equal(zantro.decode(form), photo)


def test_decode_into_out(photo):
    data = zantro.encode(photo, 2)
    canvas = numpy.zeros((600, 700, 3), numpy.uint8)
    window = canvas[40:552, 100:612]
    assert zantro.decode(data, out=window) is window
    numpy.testing.assert_array_equal(window, photo)
    assert not canvas[:40].any() and not canvas[:, :100].any()


@pytest.mark.parametrize("level", LEVELS)
@pytest.mark.parametrize("source", ["sample", "odd"])
def test_bytes_equal_the_command_line_file(tmp_path, source, level):
    command = os.environ.get("ZANTRO_EXECUTABLE")
    if not command:
        pytest.skip("ZANTRO_EXECUTABLE (the zantro command) is not set")
    ppm = SAMPLE_PPM
    if source == "odd":
        ppm = tmp_path / "odd.ppm"
        Image.fromarray(textured(37, 23, seed=5)).save(ppm)
    output = tmp_path / "out.zan"
    subprocess.run([command, "c", str(ppm), str(output), str(level)], check=True,
                   stdout=subprocess.DEVNULL)
    with Image.open(ppm) as image:
        assert zantro.encode(numpy.asarray(image), level) == output.read_bytes()


@pytest.mark.parametrize("image, error, words", [
    (numpy.zeros((4, 4, 3), numpy.uint16), TypeError, "dtype uint8, got uint16"),
    (numpy.zeros((4, 4, 3), numpy.float32), TypeError, "dtype uint8, got float32"),
    ([[[1.5, 2, 3]]], TypeError, "dtype uint8"),
    (numpy.zeros((4, 4), numpy.uint8), ValueError, "(height, width, 3), got shape (4, 4)"),
    (numpy.zeros((4, 4, 4), numpy.uint8), ValueError, "got shape (4, 4, 4)"),
    (numpy.zeros((2, 4, 4, 3), numpy.uint8), ValueError, "got shape (2, 4, 4, 3)"),
    (numpy.zeros(3, numpy.uint8), ValueError, "got shape (3,)"),
])
def test_encode_refuses_other_arrays(image, error, words):
    with pytest.raises(error) as caught:
        zantro.encode(image)
    assert words in str(caught.value)


def _status_of(call):
    with pytest.raises(zantro.ZantroError) as caught:
        call()
    error = caught.value
    assert isinstance(error, ValueError)
    assert error.text == zantro._zantro.status_text(error.status)
    return error.status


def test_library_refusals_carry_their_status(photo):
    huge = numpy.broadcast_to(numpy.zeros((1, 1, 3), numpy.uint8), (2**24 + 1, 1, 3))
    many = numpy.broadcast_to(numpy.zeros((1, 1, 3), numpy.uint8), (2**15, 2**14 + 1, 3))
    data = zantro.encode(photo[:40, :30])
    cases = {
        zantro.Status.UNSUPPORTED_LEVEL: [lambda: zantro.encode(photo, 3),
                                          lambda: zantro.encode(photo, -1),
                                          lambda: zantro.encode(photo, 2**70)],
        zantro.Status.UNSUPPORTED_SIZE: [lambda: zantro.encode(huge), lambda: zantro.encode(many),
                                         lambda: zantro.check_size(2**24 + 1, 1),
                                         lambda: zantro.check_size(2**40, 2**40)],
        zantro.Status.DAMAGED: [lambda: zantro.decode(b""), lambda: zantro.decode(b"abc"),
                                lambda: zantro.decode(data[:-1]), lambda: zantro.info(data[:20])],
        zantro.Status.LIMIT_EXCEEDED: [lambda: zantro.decode(data, max_pixels=40 * 30 - 1)],
    }
    for status, calls in cases.items():
        for call in calls:
            assert _status_of(call) == status
    assert zantro.decode(data, max_pixels=40 * 30).shape == (40, 30, 3)


def test_argument_refusals_name_what_was_expected(photo):
    data = zantro.encode(photo[:8, :8])
    cases = [
        (lambda: zantro.decode("text"), TypeError, "bytes-like object, got str"),
        (lambda: zantro.decode(memoryview(data)[::2]), ValueError, "contiguous"),
        (lambda: zantro.encode(photo, 1.0), TypeError, "level must be an integer"),
        (lambda: zantro.decode(data, max_pixels=-1), ValueError, "max_pixels must be 0 or more"),
        (lambda: zantro.encode(photo, threads=-2), ValueError, "threads must be 0 or more"),
        (lambda: zantro.decode(data, out=[0]), TypeError, "out to be a numpy array"),
        (lambda: zantro.decode(data, out=numpy.zeros((8, 9, 3), numpy.uint8)), ValueError,
         "shape (8, 8, 3) for this image"),
        (lambda: zantro.decode(data, out=numpy.zeros((8, 8, 3), numpy.int8)), TypeError,
         "dtype uint8"),
        (lambda: zantro.decode(data, out=_read_only(numpy.zeros((8, 8, 3), numpy.uint8))),
         ValueError, "writable"),
        (lambda: zantro.decode(data, out=numpy.zeros((8, 8, 3), numpy.uint8)[::-1]), ValueError,
         "rows in increasing order"),
    ]
    for call, error, words in cases:
        with pytest.raises(error) as caught:
            call()
        assert words in str(caught.value)


def test_decoding_into_its_own_bytes_is_refused():
    image = textured(4, 4)
    storage = numpy.zeros(4 * 4 * 3 + 200, numpy.uint8)
    data = zantro.encode(image)
    storage[: len(data)] = numpy.frombuffer(data, numpy.uint8)
    out = storage[:48].reshape(4, 4, 3)
    with pytest.raises(ValueError, match="share memory"):
        zantro.decode(storage[: len(data)], out=out)


@pytest.mark.parametrize("level", LEVELS)
def test_every_damaged_or_cut_file_fails_or_keeps_its_header_size(level):
    data = zantro.encode(textured(6, 5, seed=level), level)
    variants = [data[:cut] for cut in range(len(data))]
    for index in range(len(data)):
        for bit in range(8):
            damaged = bytearray(data)
            damaged[index] ^= 1 << bit
            variants.append(bytes(damaged))
    for variant in variants:
        try:
            width, height, _ = zantro.info(variant)
            decoded = zantro.decode(variant)
        except zantro.ZantroError as error:
            assert error.status in (zantro.Status.DAMAGED, zantro.Status.CODER)
            continue
        assert decoded.shape == (height, width, 3)


def test_statuses_come_from_the_library_and_survive_pickling():
    # The names users rely on keep their values; every status has the library's text, and
    # the table ends where the library's does.
    stable = {"OK": 0, "INVALID_ARGUMENT": 1, "UNSUPPORTED_LEVEL": 2, "UNSUPPORTED_SIZE": 3,
              "DAMAGED": 4, "NO_MEMORY": 5, "BUFFER_TOO_SMALL": 6, "LIMIT_EXCEEDED": 7,
              "CODER": 8, "STOPPED": 9}
    assert {name: zantro.Status[name].value for name in stable} == stable
    values = sorted(status.value for status in zantro.Status)
    assert values == list(range(len(values)))
    for status in zantro.Status:
        assert zantro._zantro.status_text(status).endswith(".")
    with pytest.raises(ValueError, match="unknown status"):
        zantro._zantro.status_text(len(values))
    error = zantro.ZantroError(zantro.Status.CODER, "The entropy coder refused its input.",
                               "invalid number of data symbols")
    copy = pickle.loads(pickle.dumps(error))
    assert (copy.status, copy.text, copy.detail) == (error.status, error.text, error.detail)
    assert str(copy) == "The entropy coder refused its input. (invalid number of data symbols)"


def test_out_of_memory_is_a_memory_error_too():
    text = zantro._zantro.status_text(zantro.Status.NO_MEMORY)
    error = zantro.ZantroError(zantro.Status.NO_MEMORY, text)
    assert isinstance(error, MemoryError) and isinstance(error, zantro.ZantroError)
    copy = pickle.loads(pickle.dumps(error))
    assert isinstance(copy, MemoryError) and copy.status == zantro.Status.NO_MEMORY
    assert not isinstance(zantro.ZantroError(zantro.Status.DAMAGED, "x"), MemoryError)


def _stub_signatures():
    tree = ast.parse((pathlib.Path(zantro.__file__).parent / "_zantro.pyi").read_text())
    names = {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            names[node.name] = [argument.arg for argument in node.args.args]
        elif isinstance(node, (ast.AnnAssign, ast.ClassDef)):
            names[node.target.id if isinstance(node, ast.AnnAssign) else node.name] = None
    return names


def test_type_stubs_name_what_the_module_has():
    # The stub ships with the package (py.typed beside it) and lists every public name of
    # the extension, each function with the extension's own parameter names.
    folder = pathlib.Path(zantro.__file__).parent
    assert (folder / "py.typed").is_file()
    stubs = {name: value for name, value in _stub_signatures().items() if not name.startswith("_")}
    module = {name for name in dir(zantro._zantro) if not name.startswith("_")}
    assert set(stubs) == module
    for name, parameters in stubs.items():
        if parameters is None:
            continue
        signature = getattr(zantro._zantro, name).__doc__.splitlines()[0]
        bound = re.findall(r"(\w+): ", signature[signature.index("("):])
        assert bound == parameters, name


def test_version_is_the_projects():
    project = re.search(r"project\(zantro VERSION ([0-9.]+)", (REPOSITORY / "CMakeLists.txt").read_text())
    assert zantro.__version__ == project.group(1)
