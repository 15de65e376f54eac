"""What the converted graph adds around the detection network, once in numpy (the reference) and once as ONNX
nodes (in convert.py): the network's own input scaling, the box decoding of its three heads and non-maximum
suppression per class."""

import numpy as np

INPUT_SIZE = 416
# The network reads BGR pixels scaled by these; the converted model's input is RGB divided by 255.
MEAN_BGR = np.array([103.53, 116.28, 123.675], np.float32)
STD_BGR = np.array([57.375, 57.12, 58.395], np.float32)
STRIDES = (8, 16, 32)
BINS = 11
# The model's classes, in output order, from COCO's: the ball first (the tracker takes class 0 for the ball).
CLASSES = (("ball", 32), ("person", 0))
SCORE_THRESHOLD = 0.1
IOU_THRESHOLD = 0.6
MAX_DETECTIONS = 100
# The heads, per stride: class scores (after the sigmoid) and box distributions.
SCORE_HEADS = ("Identity", "Identity_1", "Identity_2")
BOX_HEADS = ("Identity_3", "Identity_4", "Identity_5")


def network_input(images):
    """[B, 3, S, S] RGB in 0..1 -> the network's input."""
    bgr = images[:, ::-1]
    scale = (255 / STD_BGR).reshape(1, 3, 1, 1)
    offset = (-MEAN_BGR / STD_BGR).reshape(1, 3, 1, 1)
    return (bgr * scale + offset).astype(np.float32)


def anchor_centres():
    """[A, 2] centre x, y of every cell of the three heads, in input pixels."""
    centres = []
    for stride in STRIDES:
        cells = INPUT_SIZE // stride
        ys, xs = np.meshgrid(np.arange(cells), np.arange(cells), indexing="ij")
        centres.append(np.stack([(xs.ravel() + 0.5) * stride, (ys.ravel() + 0.5) * stride], 1))
    return np.concatenate(centres).astype(np.float32)


def anchor_strides():
    return np.concatenate([np.full((INPUT_SIZE // s) ** 2, s, np.float32) for s in STRIDES])


def decode(scores, boxes):
    """Heads concatenated over strides: scores [B, A, 80], box logits [B, A, 4 * BINS] ->
    class scores [B, A, C] and corner boxes [B, A, 4]."""
    b, a, _ = boxes.shape
    logits = boxes.reshape(b, a, 4, BINS).astype(np.float64)
    e = np.exp(logits - logits.max(-1, keepdims=True))
    expected = (e / e.sum(-1, keepdims=True)) @ np.arange(BINS, dtype=np.float64)
    distance = expected * anchor_strides()[None, :, None]
    c = anchor_centres()[None]
    corners = np.concatenate([c - distance[..., :2], c + distance[..., 2:]], -1)
    corners = np.clip(corners, 0, INPUT_SIZE).astype(np.float32)
    classes = scores[..., [coco for _, coco in CLASSES]]
    return classes, corners


def _iou(box, others):
    left = np.maximum(box[0], others[:, 0])
    top = np.maximum(box[1], others[:, 1])
    right = np.minimum(box[2], others[:, 2])
    bottom = np.minimum(box[3], others[:, 3])
    inter = np.maximum(0, right - left) * np.maximum(0, bottom - top)
    area = (box[2] - box[0]) * (box[3] - box[1])
    areas = (others[:, 2] - others[:, 0]) * (others[:, 3] - others[:, 1])
    union = area + areas - inter
    return np.where(union > 0, inter / np.where(union > 0, union, 1), 0)


def detections(classes, corners):
    """Per image the rows x1, y1, x2, y2, score, class of the boxes kept by suppression per class, best
    first, padded with zero rows to MAX_DETECTIONS: [B, MAX_DETECTIONS, 6]."""
    out = np.zeros((classes.shape[0], MAX_DETECTIONS, 6), np.float32)
    for b in range(classes.shape[0]):
        rows = []
        for c in range(classes.shape[2]):
            s = classes[b, :, c]
            order = [i for i in np.argsort(-s, kind="stable") if s[i] > SCORE_THRESHOLD]
            kept = []
            for i in order:
                if len(kept) >= MAX_DETECTIONS:
                    break
                if kept and np.any(_iou(corners[b, i], corners[b, kept]) > IOU_THRESHOLD):
                    continue
                kept.append(i)
            rows += [list(corners[b, i]) + [s[i], c] for i in kept]
        rows.sort(key=lambda r: -r[4])
        for k, r in enumerate(rows[:MAX_DETECTIONS]):
            out[b, k] = r
    return out


def reference(graph, images):
    """The converted model's first output for `images`, computed from the TF.js graph in numpy."""
    # The graph was made for one image at a time.
    runs = [graph.evaluate({graph.inputs[0]: network_input(images[k:k + 1])}) for k in range(images.shape[0])]
    values = {h: np.concatenate([r[h] for r in runs]) for h in SCORE_HEADS + BOX_HEADS}
    scores = np.concatenate([values[h] for h in SCORE_HEADS], 1)
    boxes = np.concatenate([values[h] for h in BOX_HEADS], 1)
    return detections(*decode(scores, boxes)), values
