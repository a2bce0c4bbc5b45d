#!/usr/bin/python3
"""Writes the fuzzer's generated seed files into the folder given: images made with pydicom (monochrome 1,
8 and 16 bits, RGB, multi-frame, an enhanced multi-frame with functional groups and private sequences),
every transfer syntax the editor reads made from them by the installed toolkits (dcmconv, dcmcjpeg,
dcmcjpls, dcmcrle, gdcmconv), and damaged files: deep sequences, AT/OF/OD/OL/OV/SV/UV values, values and
items that claim far more than the file holds, compressed frames whose Rows and Columns, fragment lengths
or RLE segments claim more than their codestream holds. A toolkit that fails on one conversion leaves that seed out.
Usage: fuzz_seeds.py OUTPUT_FOLDER"""

import os
import struct
import subprocess
import sys
import zlib

from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.tag import Tag
from pydicom.uid import ExplicitVRLittleEndian, ImplicitVRLittleEndian, generate_uid

MAX_SEED = 256 * 1024  # the fuzzer's -max_len
SECONDARY_CAPTURE = "1.2.840.10008.5.1.4.1.1.7"
ENHANCED_MR = "1.2.840.10008.5.1.4.1.1.4.1"


def base(sop_class=SECONDARY_CAPTURE):
    ds = Dataset()
    ds.SOPClassUID = sop_class
    ds.SOPInstanceUID = generate_uid()
    ds.StudyInstanceUID = generate_uid()
    ds.SeriesInstanceUID = generate_uid()
    ds.PatientName = "Doe^John"
    ds.PatientID = "ID42"
    ds.Modality = "OT"
    return ds


def add_one_bit_image(ds, rows, columns):
    """A bit a pixel, eight pixels a byte (rows * columns a multiple of 16): a checkerboard of 8 x 1 runs."""
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.Rows, ds.Columns = rows, columns
    ds.BitsAllocated, ds.BitsStored, ds.HighBit = 1, 1, 0
    ds.PixelRepresentation = 0
    ds.PixelData = bytes(0x55 if (i // (columns // 8)) % 2 else 0xAA for i in range(rows * columns // 8))
    return ds


def add_image(ds, rows, columns, bits=16, frames=1, rgb=False):
    samples = 3 if rgb else 1
    ds.SamplesPerPixel = samples
    ds.PhotometricInterpretation = "RGB" if rgb else "MONOCHROME2"
    if rgb:
        ds.PlanarConfiguration = 0
    ds.Rows, ds.Columns = rows, columns
    ds.BitsAllocated, ds.BitsStored, ds.HighBit = bits, bits, bits - 1
    ds.PixelRepresentation = 0
    if frames > 1:
        ds.NumberOfFrames = frames
    ds.WindowCenter, ds.WindowWidth = (1 << (bits - 1)), (1 << bits)
    count = rows * columns * samples * frames
    if bits == 8:
        ds.PixelData = bytes((i * 7) % 256 for i in range(count))
    else:
        ds.PixelData = struct.pack("<%dH" % count, *((i * 37) % 65536 for i in range(count)))
    return ds


def save(ds, path, syntax=ExplicitVRLittleEndian):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = ds.SOPClassUID
    meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID
    meta.TransferSyntaxUID = syntax
    ds.file_meta = meta
    ds.is_little_endian = True
    ds.is_implicit_VR = syntax == ImplicitVRLittleEndian
    ds.save_as(path, write_like_original=False)


def enhanced_multiframe():
    """Functional groups, a private sequence with its creator, and numbers of every binary VR."""
    ds = add_image(base(ENHANCED_MR), 16, 16, 16, frames=3)
    shared = Dataset()
    measures = Dataset()
    measures.PixelSpacing = [0.5, 0.5]
    measures.SliceThickness = 1.0
    shared.PixelMeasuresSequence = Sequence([measures])
    ds.SharedFunctionalGroupsSequence = Sequence([shared])
    frames = []
    for n in range(3):
        frame = Dataset()
        position = Dataset()
        position.ImagePositionPatient = [0.0, 0.0, float(n)]
        frame.PlanePositionSequence = Sequence([position])
        content = Dataset()
        content.DimensionIndexValues = [1, n + 1]
        frame.FrameContentSequence = Sequence([content])
        frames.append(frame)
    ds.PerFrameFunctionalGroupsSequence = Sequence(frames)
    ds.add_new(0x00091010, "LO", "KESTRIN SEEDS")
    inner = Dataset()
    inner.add_new(0x00091010, "LO", "KESTRIN SEEDS")
    inner.add_new(0x00091011, "UL", [1, 2, 3])
    ds.add_new(0x00091011, "SQ", Sequence([inner, Dataset()]))
    ds.FrameIncrementPointer = [Tag(0x0018, 0x1063), Tag(0x0020, 0x0013)]
    ds.add_new(0x00091012, "OF", struct.pack("<4f", 1.5, -2.0, 3.25, 0.0))
    ds.add_new(0x00091013, "OD", struct.pack("<2d", 1.5, -2.0))
    ds.add_new(0x00091014, "OL", struct.pack("<3I", 1, 2, 0xFFFFFFFF))
    ds.add_new(0x00091015, "OV", struct.pack("<2Q", 1, 2**63))
    ds.add_new(0x00091016, "SV", [-(2**62), 5])
    ds.add_new(0x00091017, "UV", [2**63, 7])
    return ds


def element(group, elem, vr, value, length=None, implicit=False):
    """One element in little endian, explicit VR unless implicit; length overrides the value's length."""
    if len(value) % 2:
        value += b"\0"
    size = len(value) if length is None else length
    head = struct.pack("<HH", group, elem)
    if implicit:
        return head + struct.pack("<I", size) + value
    if vr in (b"OB", b"OW", b"OF", b"OD", b"OL", b"OV", b"SQ", b"UT", b"UN", b"UC", b"UR", b"SV", b"UV"):
        return head + vr + b"\0\0" + struct.pack("<I", size) + value
    return head + vr + struct.pack("<H", size) + value


def part10(syntax, body):
    meta = element(2, 1, b"OB", b"\0\1") + element(2, 2, b"UI", SECONDARY_CAPTURE.encode())
    meta += element(2, 3, b"UI", b"1.2.3.4.5") + element(2, 0x10, b"UI", syntax.encode())
    meta = element(2, 0, b"UL", struct.pack("<I", len(meta))) + meta
    return b"\0" * 128 + b"DICM" + meta + body


def deflated(body):
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    return compressor.compress(body) + compressor.flush()


def identifying(implicit=False):
    return (element(8, 0x16, b"UI", SECONDARY_CAPTURE.encode(), implicit=implicit)
            + element(8, 0x18, b"UI", b"1.2.3.4.5", implicit=implicit)
            + element(0x10, 0x10, b"PN", b"Doe^John", implicit=implicit))


def nested(levels, implicit=True, defined=False):
    """A Content Sequence nested levels deep, of undefined lengths or, with defined, of exact ones."""
    if defined:
        inner = b""
        for _ in range(levels):
            item = struct.pack("<HHI", 0xFFFE, 0xE000, len(inner)) + inner
            inner = element(0x0040, 0xA730, b"SQ", item, implicit=implicit)
        return inner
    opening = element(0x0040, 0xA730, b"SQ", b"", length=0xFFFFFFFF, implicit=implicit)
    opening += struct.pack("<HHI", 0xFFFE, 0xE000, 0xFFFFFFFF)
    closing = struct.pack("<HHIHHI", 0xFFFE, 0xE00D, 0, 0xFFFE, 0xE0DD, 0)
    return opening * levels + closing * levels


def image_module(rows, columns, bits=16):
    us = lambda elem, value: element(0x28, elem, b"US", struct.pack("<H", value))
    return (us(2, 1) + element(0x28, 4, b"CS", b"MONOCHROME2") + us(0x10, rows) + us(0x11, columns)
            + us(0x100, bits) + us(0x101, bits) + us(0x102, bits - 1) + us(0x103, 0))


def damaged_files():
    """name -> bytes: files whose structure or claimed sizes are beyond what they hold."""
    implicit, explicit = "1.2.840.10008.1.2", "1.2.840.10008.1.2.1"
    deflate = "1.2.840.10008.1.2.1.99"
    files = {
        "nested-2000-implicit.dcm": part10(implicit, identifying(True) + nested(2000)),
        "nested-1000-explicit-defined.dcm": part10(explicit, identifying() + nested(1000, False, True)),
        "nested-100000-deflated.dcm": part10(deflate, deflated(identifying() + nested(100000, False))),
        "image-claims-65535-square.dcm": part10(
            explicit, identifying() + image_module(65535, 65535) + element(0x7FE0, 0x10, b"OW", b"\x55" * 2000)),
        "pixel-data-claims-4gb.dcm": part10(
            explicit, identifying() + image_module(64, 64) + element(0x7FE0, 0x10, b"OW", b"\x11" * 3000,
                                                                     length=0xFFFFFFF0)),
        "string-claims-942mb.dcm": part10(
            implicit, identifying(True) + element(8, 0x60, None, b"OT\\" * 1200, length=942000000, implicit=True)),
        "deflated-value-claims-gigabytes.dcm": part10(deflate, deflated(
            identifying() + image_module(64, 64) + element(0x7FE0, 0x10, b"OW", b"\x11" * 2000)
            + element(0x7FE1, 0x1010, b"OB", bytes(range(256)) * 100, length=0xB0000000))),
        "item-claims-more-than-file.dcm": part10(
            explicit, identifying() + element(0x0008, 0x1115, b"SQ", struct.pack("<HHI", 0xFFFE, 0xE000, 0x7FFFFFF0)
                                              + element(0x0020, 0x000E, b"UI", b"1.2.3"), length=0x7FFFFFFF)),
        # Values holding what no VR takes (NUL, a tab and a carriage return in a name) or what only text
        # VRs take, and every byte value in an LT.
        "control-characters-in-values.dcm": part10(
            explicit, element(8, 0x16, b"UI", SECONDARY_CAPTURE.encode()) + element(8, 0x18, b"UI", b"1.2.3.4.5")
            + element(8, 0x80, b"LO", b"North\x1b$B\x1b(B Hospital") + element(0x10, 0x10, b"PN", b"Doe\tJane\r^X\x01")
            + element(0x10, 0x20, b"LO", b"ID\x0042") + element(0x10, 0x4000, b"LT", b"one\ttwo\r\nthree\x0c\x00end")
            + element(0x20, 0x4000, b"LT", bytes(range(256)))),
        "at-40000-values.dcm": part10(
            implicit, identifying(True) + element(0x28, 9, None, struct.pack("<HH", 0x18, 0x1063) * 40000,
                                                  implicit=True)),
    }
    return files


def patched(data, old, new):
    """data with the first occurrence of old replaced by new; None where old is not in it."""
    at = data.find(old)
    return None if at < 0 else data[:at] + new + data[at + len(old):]


def first_fragment(data, starts):
    """The offset of the header of the first pixel item whose value starts with the given bytes, or -1."""
    at = data.find(starts)
    return at - 8 if at >= 8 and data[at - 8:at - 4] == b"\xfe\xff\x00\xe0" else -1


def damaged_compressed(out):
    """name -> bytes: compressed seeds made by the toolkits, their frames made to claim what they do not
    hold: Rows and Columns far beyond the codestream's own size, a fragment claiming 2 GB, RLE segments
    beyond their fragment, a segment count beyond the samples."""
    files = {}

    def seed(name):
        path = os.path.join(out, "seed-%s.dcm" % name)
        return open(path, "rb").read() if os.path.exists(path) else None

    # Rows 64 and Columns 64 (US, explicit VR) become 65535 x 65535.
    shape = struct.pack("<HH2sHH", 0x28, 0x10, b"US", 2, 64) + struct.pack("<HH2sHH", 0x28, 0x11, b"US", 2, 64)
    huge = struct.pack("<HH2sHH", 0x28, 0x10, b"US", 2, 65535) + struct.pack("<HH2sHH", 0x28, 0x11, b"US", 2, 65535)
    for name, kind in (("jpeg-claims-65535-square", "mono16-jpeg-lossless"),
                       ("jpegls-claims-65535-square", "mono16-jpegls-lossless"),
                       ("jpeg2000-claims-65535-square", "mono16-gdcm-j2k"),
                       ("rle-claims-65535-square", "mono16-rle")):
        data = seed(kind)
        if data:
            files[name + ".dcm"] = patched(data, shape, huge)
    # The JPEG 2000 image header of one 64 x 64 tile made to say 65535 x 65535 too.
    data = files.get("jpeg2000-claims-65535-square.dcm")
    siz = bytes.fromhex("ff51002900000000004000000040000000000000000000000040" + "00000040")
    if data and siz in data:
        files["jpeg2000-tile-claims-65535-square.dcm"] = patched(
            data, siz, bytes.fromhex("ff5100290000" + "0000ffff" * 2 + "00000000" * 2 + "0000ffff" * 2))
    data = seed("mono16-jpeg-lossless")
    at = first_fragment(data, b"\xff\xd8") if data else -1
    if at >= 0:
        files["jpeg-fragment-claims-2gb.dcm"] = data[:at + 4] + struct.pack("<I", 0x7FFFFFF0) + data[at + 8:]
    data = seed("mono16-rle")
    at = first_fragment(data, struct.pack("<II", 2, 64)) if data else -1
    if at >= 0:
        header = at + 8
        beyond = data[:header + 8] + struct.pack("<I", 0x00100000) + data[header + 12:]
        files["rle-segment-beyond-fragment.dcm"] = beyond
        backwards = data[:header + 4] + struct.pack("<II", 0x400, 64) + data[header + 12:]
        files["rle-segments-out-of-order.dcm"] = backwards
        files["rle-15-segments.dcm"] = data[:header] + struct.pack("<I", 15) + data[header + 4:]
    return {name: data for name, data in files.items() if data}


def run(command):
    try:
        return subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=60).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    sources = {
        "mono16": add_image(base(), 64, 64, 16),
        "mono8": add_image(base(), 64, 48, 8),
        "rgb": add_image(base(), 32, 32, 8, rgb=True),
        "frames": add_image(base(), 32, 32, 16, frames=4),
        "enhanced": enhanced_multiframe(),
        "onebit": add_one_bit_image(base(), 64, 48),
    }
    conversions = {
        "implicit": ["dcmconv", "+ti"],
        "bigendian": ["dcmconv", "+tb"],
        "deflated": ["dcmconv", "+td"],
        "jpeg-baseline": ["dcmcjpeg", "+eb"],
        "jpeg-extended": ["dcmcjpeg", "+ee"],
        "jpeg-lossless": ["dcmcjpeg", "+el"],
        "jpeg-lossless-sv1": ["dcmcjpeg", "+e1"],
        "jpegls-lossless": ["dcmcjpls", "+el"],
        "jpegls-near": ["dcmcjpls", "+en"],
        "rle": ["dcmcrle"],
        "gdcm-j2k": ["gdcmconv", "--j2k"],
        "gdcm-jpegls": ["gdcmconv", "--jpegls"],
        "gdcm-rle": ["gdcmconv", "--rle"],
        "gdcm-deflated": ["gdcmconv", "--deflated"],
        "gdcm-implicit": ["gdcmconv", "--implicit"],
    }
    for name, ds in sources.items():
        source = os.path.join(out, "seed-%s.dcm" % name)
        save(ds, source)
        for kind, command in conversions.items():
            target = os.path.join(out, "seed-%s-%s.dcm" % (name, kind))
            arguments = ["-i", source, "-o", target] if command[0] == "gdcmconv" else [source, target]
            if not run(command + arguments) and os.path.exists(target):
                os.remove(target)
    files = damaged_files()
    files.update(damaged_compressed(out))
    for name, data in files.items():
        with open(os.path.join(out, "damaged-" + name), "wb") as file:
            file.write(data)
    for name in os.listdir(out):
        path = os.path.join(out, name)
        if os.path.getsize(path) > MAX_SEED:
            os.remove(path)


if __name__ == "__main__":
    main()
