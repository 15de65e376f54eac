#!/usr/bin/python3
"""Writes a tiny model with the detection model's input and output, for tests: in every image it finds the
pixels clearly red (red above green by more than 0.5) and the pixels clearly green, and reports their bounding
boxes as a person (class 1, score 0.9) and a ball (class 0, score 0.8), in that order. An image without red
pixels gives a first row of score 0.

  make_test_model.py OUT.onnx SIZE [--nan] [--repeat-rows N] [--extra-column]
  (--nan: boxes that are not numbers; --repeat-rows: the two rows repeated N times over; --extra-column: a
  seventh column, a copy of the first)
"""

import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper


def main(argv):
    out, size = argv[0], int(argv[1])
    nan = "--nan" in argv
    repeat = int(argv[argv.index("--repeat-rows") + 1]) if "--repeat-rows" in argv else 1
    extra = "--extra-column" in argv
    nodes, inits = [], []

    def const(name, value):
        inits.append(numpy_helper.from_array(np.asarray(value), name))
        return name

    def node(op, inputs, name, **attrs):
        nodes.append(helper.make_node(op, inputs, [name], **attrs))
        return name

    const("reverse", np.arange(size - 1, -1, -1, dtype=np.int64))
    const("half", np.array(0.5, np.float32))
    const("side", np.array(size, np.float32))
    const("ax1", np.array([1], np.int64))
    for c in (0, 1):
        const("c%d" % c, np.array([c], np.int64))
        const("c%d_end" % c, np.array([c + 1], np.int64))
        node("Slice", ["images", "c%d" % c, "c%d_end" % c, "ax1"], "plane%d" % c)
    rows = []
    for name, this, other, cls, score in (("person", 0, 1, 1, 0.9), ("ball", 1, 0, 0, 0.8)):
        diff = node("Sub", ["plane%d" % this, "plane%d" % other], name + "_diff")
        mask = node("Cast", [node("Greater", [diff, "half"], name + "_over")], name + "_mask", to=TensorProto.FLOAT)
        mask = node("Squeeze", [mask, "ax1"], name + "_mask2")  # [B, S, S]
        parts = []
        for axis, label in ((1, "x"), (2, "y")):  # max over rows gives columns (x), over columns gives rows (y)
            line = node("ReduceMax", [mask], name + "_" + label, axes=[axis], keepdims=0)  # [B, S]
            first = node("ArgMax", [line], name + "_" + label + "1i", axis=1, keepdims=1)
            back = node("ArgMax", [node("Gather", [line, "reverse"], name + label + "_rev", axis=1)],
                        name + "_" + label + "2i", axis=1, keepdims=1)
            lo = node("Cast", [first], name + "_" + label + "1", to=TensorProto.FLOAT)
            hi = node("Sub", ["side", node("Cast", [back], name + label + "_b", to=TensorProto.FLOAT)],
                      name + "_" + label + "2")
            parts.append((lo, hi, line))
        (x1, x2, line), (y1, y2, _) = parts
        found = node("ReduceMax", [line], name + "_found", axes=[1], keepdims=1)  # [B, 1]
        s = node("Mul", [found, const(name + "_score_value", np.array(score, np.float32))], name + "_score")
        # A class column of the batch's shape: found * 0 + cls.
        k = node("Add", [node("Mul", [found, const(name + "_z", np.array(0, np.float32))], name + "_z0"),
                         const(name + "_cls", np.array(cls, np.float32))], name + "_class")
        if nan:
            x1 = node("Mul", [x1, const(name + "_nan", np.array(np.nan, np.float32))], name + "_x1nan")
        row = node("Concat", [x1, y1, x2, y2, s, k], name + "_row", axis=1)  # [B, 6]
        rows.append(node("Unsqueeze", [row, "ax1"], name + "_row3"))
    found_rows = node("Concat", rows, "found_rows", axis=1)  # [B, 2, 6]
    if extra:
        first = node("Slice", [found_rows, const("col0", np.array([0], np.int64)), const("col1", np.array([1], np.int64)),
                               const("ax2", np.array([2], np.int64))], "first_column")
        found_rows = node("Concat", [found_rows, first], "seven_columns", axis=2)
    if repeat > 1:
        found_rows = node("Tile", [found_rows, const("repeats", np.array([1, repeat, 1], np.int64))], "repeated_rows")
    node("Identity", [found_rows], "detections")
    graph = helper.make_graph(
        nodes, "test_detector",
        [helper.make_tensor_value_info("images", TensorProto.FLOAT, ["batch", 3, size, size])],
        [helper.make_tensor_value_info("detections", TensorProto.FLOAT, ["batch", 2 * repeat, 7 if extra else 6])],
        inits)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
    model.ir_version = 7
    onnx.checker.check_model(model)
    onnx.save(model, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
