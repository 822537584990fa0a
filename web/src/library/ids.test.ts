import { afterEach, describe, expect, it, vi } from 'vitest';
import type { TreeNode } from '../types';
import { externalDocumentId, movedFileId, newFolderId, uniqueTime } from './ids';

afterEach(() => vi.useRealTimers());

describe('ids', () => {
  it('takes times from a clock that never repeats or goes back', () => {
    vi.useFakeTimers({ now: 5_000_000 });
    const first = uniqueTime();
    const second = uniqueTime(); // same millisecond
    vi.setSystemTime(4_000_000); // the wall clock steps back
    const third = uniqueTime();
    expect(second).toBeGreaterThan(first);
    expect(third).toBeGreaterThan(second);
    expect(externalDocumentId()).not.toBe(externalDocumentId());
  });

  it('never issues an id that the tree already holds', () => {
    vi.useFakeTimers({ now: 9_000_000 });
    // A library stored by a run whose clock stood ahead holds the next ids.
    const t = uniqueTime() + 1;
    const tree: TreeNode[] = [
      {
        id: 'root',
        name: 'Quillane',
        type: 'folder',
        children: [
          { id: `folder-${t}`, name: 'f', type: 'folder', children: [] },
          { id: `moved-${t + 2}`, name: 'm.md', type: 'file', filePath: '/m.md' },
        ],
      },
    ];
    expect(newFolderId(tree)).toBe(`folder-${t + 1}`);
    expect(movedFileId(tree)).toBe(`moved-${t + 3}`);
  });
});
