#!/usr/bin/python3
"""Converts the TF.js graph of the detection network to the ONNX model the application runs.

The ONNX model takes "images", [batch, 3, S, S] RGB planes divided by 255, and gives first "detections",
[batch, 100, 6]: x1, y1, x2, y2 in input pixels, score and class (0 ball, 1 person), best first, padded with zero
rows. Around the network it adds the network's own input scaling, the box decoding and suppression per class.

  convert.py MODEL_JSON OUT.onnx            the model
  convert.py --heads MODEL_JSON OUT.onnx    the network alone (its six heads), to look into it
  convert.py --reference MODEL_JSON IN.raw OUT.raw [HEADS.raw]
                                            the numpy reference of the model's output for a float32 input
"""

import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nanodet  # noqa: E402
from tfjs_graph import Graph  # noqa: E402

OPSET = 13
TO_NCHW = [0, 3, 1, 2]
TO_NHWC = [0, 2, 3, 1]


class Builder:
    def __init__(self, graph, shapes):
        self.graph = graph
        self.shapes = shapes  # static shapes at batch 1, from the reference evaluation
        self.nodes = []
        self.initializers = []
        self.names = {}  # TF tensor reference -> ONNX name
        self.constants = {}  # TF tensor reference -> numpy value, for folding
        self.count = 0
        self.consumers = {}
        for n in graph.nodes:
            for i in n.inputs:
                self.consumers.setdefault(i.split(":")[0], []).append(n)

    def fresh(self, hint):
        self.count += 1
        return "%s_%d" % (hint.replace("/", "_"), self.count)

    def const(self, value, hint="const"):
        name = self.fresh(hint)
        self.initializers.append(numpy_helper.from_array(np.asarray(value), name))
        return name

    def add(self, op, inputs, hint, outputs=1, **attrs):
        names = [self.fresh(hint) for _ in range(outputs)]
        self.nodes.append(helper.make_node(op, inputs, names, **attrs))
        return names[0] if outputs == 1 else names

    def ref(self, tf_ref):
        """The ONNX name of a TF tensor; constants become initializers on first use."""
        key = tf_ref if ":" in tf_ref else tf_ref + ":0"
        if key in self.names:
            return self.names[key]
        if key in self.constants:
            self.names[key] = self.const(self.constants[key], tf_ref.split(":")[0])
            return self.names[key]
        raise KeyError(tf_ref)

    def value(self, tf_ref):
        key = tf_ref if ":" in tf_ref else tf_ref + ":0"
        return self.constants.get(key)

    def shape(self, tf_ref):
        name, _, index = tf_ref.partition(":")
        s = self.shapes[name]
        return s[int(index or 0)] if isinstance(s, list) else s

    def emit(self, node, network_input):
        op = node.op
        ins = node.inputs
        out = node.name + ":0"
        folded = [self.value(i) for i in ins]
        if op == "Const":
            self.constants[out] = self.graph.weights[node.name]
            return
        if op == "Placeholder":
            self.names[out] = network_input
            return
        if op != "Identity" and ins and all(v is not None for v in folded):
            # Every input is known: fold with the reference's own arithmetic.
            from tfjs_graph import _evaluate
            result = _evaluate(node, folded, {}, self.graph.weights)
            if isinstance(result, list):
                for k, r in enumerate(result):
                    self.constants["%s:%d" % (node.name, k)] = r
            else:
                self.constants[out] = result
            return
        h = node.name.split("/")[-1]
        if op == "Identity":
            self.names[out] = self.ref(ins[0])
        elif op == "Transpose":
            self.names[out] = self.add("Transpose", [self.ref(ins[0])], h, perm=[int(p) for p in folded[1]])
        elif op in ("Pad", "PadV2"):
            pads = np.asarray(folded[1], np.int64)
            args = [self.ref(ins[0]), self.const(np.concatenate([pads[:, 0], pads[:, 1]]), "pads")]
            if op == "PadV2":
                args.append(self.const(np.asarray(folded[2], np.float32).reshape(()), "pad_value"))
            self.names[out] = self.add("Pad", args, h, mode="constant")
        elif op == "Conv2D":
            self.names[out] = self.conv(node, h)
        elif op == "MaxPool":
            ksize, strides = node.ints("ksize"), node.ints("strides")
            x = self.add("Transpose", [self.ref(ins[0])], "to_nchw", perm=TO_NCHW)
            y = self.add("MaxPool", [x], h, kernel_shape=ksize[1:3], strides=strides[1:3])
            self.names[out] = self.add("Transpose", [y], "to_nhwc", perm=TO_NHWC)
        elif op in ("Add", "AddV2"):
            if out not in self.names:  # a bias already fused into its convolution
                self.names[out] = self.add("Add", [self.ref(ins[0]), self.ref(ins[1])], h)
        elif op == "LeakyRelu":
            self.names[out] = self.add("LeakyRelu", [self.ref(ins[0])], h, alpha=node.real("alpha"))
        elif op == "ConcatV2":
            self.names[out] = self.add("Concat", [self.ref(i) for i in ins[:-1]], h, axis=int(folded[-1]))
        elif op == "Reshape":
            shape = np.asarray(folded[1], np.int64).copy()
            if shape[0] == 1 and self.shape(ins[0])[0] == 1:
                shape[0] = 0  # keep the batch, whatever its size
            self.names[out] = self.add("Reshape", [self.ref(ins[0]), self.const(shape, "shape")], h)
        elif op == "ResizeBilinear":
            if not node.flag("half_pixel_centers") or node.flag("align_corners"):
                raise ValueError("unsupported resize")
            src = self.shape(ins[0])
            size = np.asarray(folded[1])
            scales = np.array([1, 1, size[0] / src[1], size[1] / src[2]], np.float32)
            x = self.add("Transpose", [self.ref(ins[0])], "to_nchw", perm=TO_NCHW)
            y = self.add("Resize", [x, "", self.const(scales, "scales")], h, mode="linear",
                         coordinate_transformation_mode="half_pixel")
            self.names[out] = self.add("Transpose", [y], "to_nhwc", perm=TO_NHWC)
        elif op == "SplitV":
            sizes = np.asarray(folded[1], np.int64)
            parts = self.add("Split", [self.ref(ins[0]), self.const(sizes, "split")], h, outputs=len(sizes),
                             axis=int(folded[2]))
            for k, p in enumerate(parts if isinstance(parts, list) else [parts]):
                self.names["%s:%d" % (node.name, k)] = p
        elif op == "Sigmoid":
            self.names[out] = self.add("Sigmoid", [self.ref(ins[0])], h)
        else:
            raise ValueError("unsupported op " + op)

    def conv(self, node, hint):
        weights = self.graph.weights[node.inputs[1]] if self.value(node.inputs[1]) is None else self.value(node.inputs[1])
        if node.text("data_format") != "NHWC" or node.text("padding") != "VALID":
            raise ValueError("unsupported convolution")
        args = [self.add("Transpose", [self.ref(node.inputs[0])], "to_nchw", perm=TO_NCHW),
                self.const(np.transpose(weights, (3, 2, 0, 1)).astype(np.float32), "weights")]
        # A bias added right after the convolution joins it.
        users = self.consumers.get(node.name, [])
        bias_node = None
        if len(users) == 1 and users[0].op in ("Add", "AddV2"):
            other = [i for i in users[0].inputs if i.split(":")[0] != node.name]
            bias = self.value(other[0]) if len(other) == 1 else None
            if bias is not None and np.asarray(bias).shape == (weights.shape[3],):
                args.append(self.const(np.asarray(bias, np.float32), "bias"))
                bias_node = users[0]
        strides = node.ints("strides")
        y = self.add("Conv", args, hint, strides=strides[1:3], kernel_shape=list(weights.shape[:2]))
        y = self.add("Transpose", [y], "to_nhwc", perm=TO_NHWC)
        if bias_node is not None:
            self.names[bias_node.name + ":0"] = y
        return y


def cancel_transposes(nodes, outputs):
    """Drops pairs of transposes that undo each other (the TF graph's layout changes around every convolution)."""
    changed = True
    while changed:
        changed = False
        producer = {n.output[0]: n for n in nodes}
        rename = {}
        for n in nodes:
            if n.op_type != "Transpose":
                continue
            src = producer.get(n.input[0])
            if src is None or src.op_type != "Transpose":
                continue
            p1 = list(src.attribute[0].ints)
            p2 = list(n.attribute[0].ints)
            if [p1[i] for i in p2] == list(range(len(p1))):
                rename[n.output[0]] = src.input[0]
        if rename:
            changed = True
            for n in nodes:
                for k, i in enumerate(n.input):
                    while i in rename:
                        i = rename[i]
                    n.input[k] = i
            for o in outputs:
                while o.name in rename:
                    o.name = rename[o.name]
        used = {i for n in nodes for i in n.input} | {o.name for o in outputs}
        kept = [n for n in nodes if any(o in used for o in n.output)]
        if len(kept) != len(nodes):
            changed = True
            nodes[:] = kept
    return nodes


def build(graph, heads_only):
    images = "images"
    feeds = {graph.inputs[0]: np.zeros((1, 3, nanodet.INPUT_SIZE, nanodet.INPUT_SIZE), np.float32)}
    shapes = {k: ([x.shape for x in v] if isinstance(v, list) else np.shape(v)) for k, v in graph.evaluate(feeds).items()}
    b = Builder(graph, shapes)
    if heads_only:
        network_input = images
    else:
        bgr = b.add("Gather", [images, b.const(np.array([2, 1, 0], np.int64), "bgr")], "bgr", axis=1)
        scaled = b.add("Mul", [bgr, b.const((255 / nanodet.STD_BGR).reshape(1, 3, 1, 1), "scale")], "scale")
        network_input = b.add("Add", [scaled, b.const((-nanodet.MEAN_BGR / nanodet.STD_BGR).reshape(1, 3, 1, 1),
                                                       "offset")], "normalised")
    for node in graph.order():
        b.emit(node, network_input)
    size = nanodet.INPUT_SIZE
    side = "batch"
    if heads_only:
        outputs = []
        for h in nanodet.SCORE_HEADS + nanodet.BOX_HEADS:
            s = list(shapes[h])
            s[0] = side
            outputs.append(helper.make_tensor_value_info(b.ref(h), TensorProto.FLOAT, s))
    else:
        outputs = [helper.make_tensor_value_info(postprocess(b), TensorProto.FLOAT,
                                                 [side, nanodet.MAX_DETECTIONS, 6])]
    cancel_transposes(b.nodes, outputs)
    inputs = [helper.make_tensor_value_info(images, TensorProto.FLOAT, [side, 3, size, size])]
    g = helper.make_graph(b.nodes, "detector", inputs, outputs, b.initializers)
    model = helper.make_model(g, opset_imports=[helper.make_opsetid("", OPSET)], producer_name="veltra-converter")
    model.ir_version = 7
    onnx.checker.check_model(model)
    return model


def postprocess(b):
    anchors = len(nanodet.anchor_strides())
    scores = b.add("Concat", [b.ref(h) for h in nanodet.SCORE_HEADS], "scores", axis=1)
    boxes = b.add("Concat", [b.ref(h) for h in nanodet.BOX_HEADS], "box_logits", axis=1)
    picked = b.add("Gather", [scores, b.const(np.array([c for _, c in nanodet.CLASSES], np.int64), "classes")],
                   "picked", axis=2)  # [B, A, C]
    bins = b.add("Reshape", [boxes, b.const(np.array([0, anchors, 4, nanodet.BINS], np.int64), "bins_shape")], "bins")
    soft = b.add("Softmax", [bins], "distribution", axis=3)
    expected = b.add("MatMul", [soft, b.const(np.arange(nanodet.BINS, dtype=np.float32).reshape(-1, 1), "bin_values")],
                     "expected")  # [B, A, 4, 1]
    expected = b.add("Reshape", [expected, b.const(np.array([0, anchors, 4], np.int64), "dist_shape")], "expected")
    signed = nanodet.anchor_strides()[:, None] * np.array([-1, -1, 1, 1], np.float32)
    distance = b.add("Mul", [expected, b.const(signed.astype(np.float32), "signed_strides")], "distance")
    centres = np.tile(nanodet.anchor_centres(), (1, 2)).astype(np.float32)
    corners = b.add("Add", [distance, b.const(centres, "centres")], "corners")
    corners = b.add("Clip", [corners, b.const(np.array(0, np.float32), "lo"),
                             b.const(np.array(nanodet.INPUT_SIZE, np.float32), "hi")], "clipped")
    per_class = b.add("Transpose", [picked], "per_class", perm=[0, 2, 1])  # [B, C, A]
    selected = b.add("NonMaxSuppression", [corners, per_class,
                                           b.const(np.array([nanodet.MAX_DETECTIONS], np.int64), "max_boxes"),
                                           b.const(np.array([nanodet.IOU_THRESHOLD], np.float32), "iou"),
                                           b.const(np.array([nanodet.SCORE_THRESHOLD], np.float32), "min_score")],
                     "selected")  # [K, 3]: batch, class, anchor
    count = b.add("Slice", [b.add("Shape", [selected], "selected_shape"), b.const(np.array([0], np.int64), "s0"),
                            b.const(np.array([1], np.int64), "s1")], "count")
    ones = b.add("ConstantOfShape", [count], "ones", value=numpy_helper.from_array(np.array([1], np.float32)))
    zeros = b.add("Mul", [per_class, b.const(np.array(0, np.float32), "zero")], "zeros")
    keep = b.add("ScatterND", [zeros, selected, ones], "keep")
    kept = b.add("Mul", [per_class, keep], "kept")
    flat = b.add("Reshape", [kept, b.const(np.array([0, -1], np.int64), "flat_shape")], "flat")
    top, index = b.add("TopK", [flat, b.const(np.array([nanodet.MAX_DETECTIONS], np.int64), "k")], "top",
                       outputs=2, axis=1, largest=1, sorted=1)
    anchor_count = b.const(np.array(anchors, np.int64), "anchor_count")
    cls = b.add("Div", [index, anchor_count], "class_index")
    anchor = b.add("Mod", [index, anchor_count], "anchor_index")
    gathered = b.add("GatherND", [corners, b.add("Unsqueeze", [anchor, b.const(np.array([2], np.int64), "ax2")],
                                                 "anchor_index")], "boxes", batch_dims=1)
    score_col = b.add("Unsqueeze", [top, b.const(np.array([2], np.int64), "ax2")], "score")
    cls_col = b.add("Unsqueeze", [b.add("Cast", [cls], "class_real", to=TensorProto.FLOAT),
                                  b.const(np.array([2], np.int64), "ax2")], "class")
    return b.add("Concat", [gathered, score_col, cls_col], "detections", axis=2)


def main(argv):
    if argv[:1] == ["--reference"]:
        graph = Graph(argv[1])
        size = nanodet.INPUT_SIZE
        images = np.fromfile(argv[2], np.float32).reshape(-1, 3, size, size)
        rows, values = nanodet.reference(graph, images)
        rows.tofile(argv[3])
        if len(argv) > 4:
            np.concatenate([values[h].reshape(images.shape[0], -1)
                            for h in nanodet.SCORE_HEADS + nanodet.BOX_HEADS], 1).astype(np.float32).tofile(argv[4])
        return 0
    heads = argv[:1] == ["--heads"]
    if heads:
        argv = argv[1:]
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    model = build(Graph(argv[0]), heads)
    tmp = argv[1] + ".tmp"
    onnx.save(model, tmp)
    os.replace(tmp, argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
