// Geometry of a long sibling list that mounts only the rows near the visible
// part of the tree.
//
// Every row line of the tree has the same height, and the rows' vertical
// margins collapse between neighbours, also into and out of the children
// containers, which add no height of their own. A stretch of the tree that
// shows k row lines is therefore k line heights plus k - 1 margins high, and a
// spacer of that height with the rows' margins stands in for it exactly.

import type { TreeNode } from '../types';

export interface RowMetrics {
  /** Height of one row line (`.tree-item`), in CSS pixels. */
  line: number;
  /** Vertical margin of a row (`.tree-node`), the gap between two row lines. */
  margin: number;
}

// The rows as the style sheet draws them with the page's font; used until a
// row has been measured, and where nothing is laid out.
export const DEFAULT_ROW_METRICS: RowMetrics = { line: 30, margin: 1 };

/** The row lines a node shows: its own and those of its open descendants. */
function shownLines(node: TreeNode, expanded: ReadonlySet<string>): number {
  if (node.type !== 'folder' || !node.children || !expanded.has(node.id)) return 1;
  let lines = 1;
  for (const child of node.children) lines += shownLines(child, expanded);
  return lines;
}

/** linesBefore[i]: the row lines shown by nodes[0..i); the last entry is the list's total. */
export function linesBefore(nodes: readonly TreeNode[], expanded: ReadonlySet<string>): Uint32Array {
  const before = new Uint32Array(nodes.length + 1);
  for (let i = 0; i < nodes.length; ++i) before[i + 1] = before[i] + shownLines(nodes[i], expanded);
  return before;
}

/** The last index i with before[i] <= lines. */
function nodeAtLine(before: Uint32Array, lines: number): number {
  let low = 0;
  let high = before.length - 1;
  while (low < high) {
    const mid = (low + high + 1) >> 1;
    if (before[mid] <= lines) low = mid;
    else high = mid - 1;
  }
  return low;
}

/**
 * The nodes [first, last) of a list whose rows reach into the band
 * [top, bottom), given in pixels from the top edge of the list's first row.
 */
export function nodesInBand(before: Uint32Array, metrics: RowMetrics, top: number, bottom: number): [number, number] {
  const count = before.length - 1;
  const pitch = metrics.line + metrics.margin;
  if (count === 0 || bottom <= 0 || top >= before[count] * pitch) return [0, 0];
  const first = Math.min(nodeAtLine(before, Math.max(0, Math.floor(top / pitch))), count - 1);
  const last = Math.min(nodeAtLine(before, Math.max(0, Math.ceil(bottom / pitch) - 1)) + 1, count);
  return [first, Math.max(first + 1, last)];
}

/** Height and margins of the block that stands in for `lines` row lines. */
export function spacerStyle(lines: number, metrics: RowMetrics) {
  return {
    height: `${lines * metrics.line + (lines - 1) * metrics.margin}px`,
    margin: `${metrics.margin}px 0`,
  };
}
