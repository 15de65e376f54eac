"""Reads a TF.js graph model (model JSON and its weight file) and evaluates it with numpy.

The evaluation follows TensorFlow's own arithmetic for the ops the detection model uses; it is the reference
against which the converted ONNX model is checked, and it gives the converter every tensor's static shape.
"""

import base64
import json
import os

import numpy as np

_DTYPES = {"float32": np.float32, "int32": np.int32, "bool": np.bool_}


class Node:
    def __init__(self, raw):
        self.name = raw["name"]
        self.op = raw["op"]
        self.inputs = [i.lstrip("^") for i in raw.get("input", []) if not i.startswith("^")]
        self.attr = raw.get("attr", {})

    def ints(self, key):
        return [int(v) for v in self.attr[key]["list"].get("i", [])]

    def text(self, key):
        return base64.b64decode(self.attr[key]["s"]).decode()

    def flag(self, key, default=False):
        return bool(self.attr.get(key, {}).get("b", default))

    def real(self, key):
        return float(self.attr[key]["f"])


def _read_weights(folder, manifest):
    weights = {}
    for group in manifest:
        data = b"".join(open(os.path.join(folder, p), "rb").read() for p in group["paths"])
        offset = 0
        for w in group["weights"]:
            shape = [int(s) for s in w["shape"]]
            count = int(np.prod(shape)) if shape else 1
            quant = w.get("quantization")
            if quant:
                if quant["dtype"] != "float16":
                    raise ValueError("unsupported quantization " + quant["dtype"])
                values = np.frombuffer(data, np.float16, count, offset).astype(np.float32)
                offset += count * 2
            else:
                dtype = _DTYPES[w["dtype"]]
                values = np.frombuffer(data, dtype, count, offset).copy()
                offset += count * np.dtype(dtype).itemsize
            weights[w["name"]] = values.reshape(shape)
        if offset != len(data):
            raise ValueError("weight file size does not match its manifest")
    return weights


class Graph:
    def __init__(self, model_json):
        folder = os.path.dirname(os.path.abspath(model_json))
        model = json.load(open(model_json))
        self.nodes = [Node(n) for n in model["modelTopology"]["node"]]
        self.by_name = {n.name: n for n in self.nodes}
        self.weights = _read_weights(folder, model["weightsManifest"])
        self.signature = model["signature"]
        self.inputs = [n.name for n in self.nodes if n.op == "Placeholder"]
        self.outputs = [n.name for n in self.nodes if n.op == "Identity" and n.name.startswith("Identity")]

    def order(self):
        """The nodes in an order where every input comes before its use."""
        seen, out = set(), []

        def visit(name):
            if name in seen:
                return
            seen.add(name)
            for i in self.by_name[name].inputs:
                visit(i.split(":")[0])
            out.append(self.by_name[name])

        for n in self.nodes:
            visit(n.name)
        return out

    def evaluate(self, feeds):
        values = {}

        def get(ref):
            name, _, index = ref.partition(":")
            v = values[name]
            return v[int(index or 0)] if isinstance(v, list) else v

        for node in self.order():
            args = [get(i) for i in node.inputs]
            values[node.name] = _evaluate(node, args, feeds, self.weights)
        return values


def _conv2d(x, w, strides, padding):
    if padding != "VALID":
        raise ValueError("unsupported padding " + padding)
    kh, kw, _, cout = w.shape
    sh, sw = strides[1], strides[2]
    n, h, wd, _ = x.shape
    oh, ow = (h - kh) // sh + 1, (wd - kw) // sw + 1
    out = np.zeros((n, oh, ow, cout), np.float32)
    for i in range(kh):
        for j in range(kw):
            patch = x[:, i:i + sh * (oh - 1) + 1:sh, j:j + sw * (ow - 1) + 1:sw, :]
            out += np.einsum("nhwc,co->nhwo", patch, w[i, j], dtype=np.float32)
    return out


def _max_pool(x, ksize, strides, padding):
    if padding != "VALID":
        raise ValueError("unsupported padding " + padding)
    kh, kw, sh, sw = ksize[1], ksize[2], strides[1], strides[2]
    n, h, wd, c = x.shape
    oh, ow = (h - kh) // sh + 1, (wd - kw) // sw + 1
    out = np.full((n, oh, ow, c), -np.inf, np.float32)
    for i in range(kh):
        for j in range(kw):
            out = np.maximum(out, x[:, i:i + sh * (oh - 1) + 1:sh, j:j + sw * (ow - 1) + 1:sw, :])
    return out


def _resize_bilinear(x, size, half_pixel, align_corners):
    if align_corners or not half_pixel:
        raise ValueError("only half-pixel bilinear resizing is supported")
    n, h, w, c = x.shape
    oh, ow = int(size[0]), int(size[1])

    def axis(out_size, in_size):
        scale = in_size / out_size
        pos = (np.arange(out_size, dtype=np.float64) + 0.5) * scale - 0.5
        low = np.floor(pos)
        frac = (pos - low).astype(np.float32)
        lo = np.clip(low, 0, in_size - 1).astype(int)
        hi = np.clip(np.ceil(pos), 0, in_size - 1).astype(int)
        return lo, hi, frac

    ylo, yhi, yf = axis(oh, h)
    xlo, xhi, xf = axis(ow, w)
    top = x[:, ylo][:, :, xlo] * (1 - xf)[None, None, :, None] + x[:, ylo][:, :, xhi] * xf[None, None, :, None]
    bottom = x[:, yhi][:, :, xlo] * (1 - xf)[None, None, :, None] + x[:, yhi][:, :, xhi] * xf[None, None, :, None]
    return (top * (1 - yf)[None, :, None, None] + bottom * yf[None, :, None, None]).astype(np.float32)


def _evaluate(node, args, feeds, weights):
    op = node.op
    if op == "Const":
        return weights[node.name]
    if op == "Placeholder":
        return feeds[node.name].astype(np.float32)
    if op == "Identity":
        return args[0]
    if op == "Transpose":
        return np.transpose(args[0], args[1])
    if op == "Pad":
        return np.pad(args[0], args[1])
    if op == "PadV2":
        return np.pad(args[0], args[1], constant_values=args[2])
    if op == "Conv2D":
        if node.text("data_format") != "NHWC":
            raise ValueError("unsupported data format")
        return _conv2d(args[0], args[1], node.ints("strides"), node.text("padding"))
    if op == "MaxPool":
        return _max_pool(args[0], node.ints("ksize"), node.ints("strides"), node.text("padding"))
    if op in ("Add", "AddV2"):
        return args[0] + args[1]
    if op == "LeakyRelu":
        return np.where(args[0] > 0, args[0], args[0] * np.float32(node.real("alpha"))).astype(np.float32)
    if op == "ConcatV2":
        return np.concatenate(args[:-1], axis=int(args[-1]))
    if op == "SparseToDense":
        indices, shape, values, default = args
        out = np.full(shape, default, dtype=np.asarray(values).dtype)
        if indices.size:
            out[tuple(indices.T)] = values
        return out
    if op == "Reshape":
        return np.reshape(args[0], args[1])
    if op == "ResizeBilinear":
        return _resize_bilinear(args[0], args[1], node.flag("half_pixel_centers"), node.flag("align_corners"))
    if op == "SplitV":
        sizes, axis = args[1], int(args[2])
        cuts = np.cumsum(sizes)[:-1]
        return np.split(args[0], cuts, axis=axis)
    if op == "Sigmoid":
        return (1 / (1 + np.exp(-args[0]))).astype(np.float32)
    raise ValueError("unsupported op " + op)
