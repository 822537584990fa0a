import { memo, useLayoutEffect, useMemo, useRef, useState, type DragEvent, type MouseEvent } from 'react';
import { useIsDropTarget, useIsOpen, useIsSelected, useOpenFolders, useTreeView } from './treeView';
import { DEFAULT_ROW_METRICS, linesBefore, nodesInBand, spacerStyle, type RowMetrics } from './rowWindow';
import type { DroppedFile, TreeNode } from '../types';
import { isMarkdownName } from '../library/tree';
import { FileIcon, FolderIcon, FolderOpenIcon, SyncIcon } from './icons';

export const DROP_REFUSED_MESSAGE = 'Only Markdown files (.md, .markdown, .mdx, .mdown) can be added';

// The handlers never change for the life of the tree (FileTree makes them
// once); selection and open folders come from the tree view, not props.
export interface TreeRowHandlers {
  onSelect: (node: TreeNode) => void;
  onFolderToggle: (id: string) => void;
  onContextMenu: (node: TreeNode, x: number, y: number) => void;
  onAddFiles: (files: DroppedFile[]) => void;
}

export interface TreeNodeItemProps {
  node: TreeNode;
  handlers: TreeRowHandlers;
}

const describe = (node: TreeNode) => ({ nodeType: node.type, nodeName: node.name });

// Absolute on this desktop, or a drive path as another desktop's file objects
// give it.
function isAbsolutePath(raw: string): boolean {
  return raw.startsWith('/') || /^[A-Z]:\\/.test(raw);
}

function readText(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsText(file, 'utf-8');
  });
}

async function droppedEntry(file: File): Promise<DroppedFile> {
  console.log('Processing dropped file:', file.name);
  const withPath = file as File & { path?: string };
  const raw = withPath.path || file.webkitRelativePath;
  console.log('Raw path:', raw);
  if (raw && isAbsolutePath(raw)) {
    console.log('Using file path:', raw);
    return { name: file.name, filePath: raw };
  }
  console.log('No valid path, reading content for:', file.name);
  return { name: file.name, filePath: file.name, content: await readText(file) };
}

function TreeNodeRow(props: TreeNodeItemProps) {
  const { node, handlers } = props;
  const { onSelect, onFolderToggle, onContextMenu, onAddFiles } = handlers;
  const [isDragOver, setIsDragOver] = useState(false);
  const isFolder = node.type === 'folder';
  const isSelected = useIsSelected(node.id);
  const isExpanded = useIsOpen(node.id, isFolder);
  const isDropTarget = useIsDropTarget(node.id);

  const handleClick = () => {
    if (isFolder) onFolderToggle(node.id);
    onSelect(node);
  };

  const handleContextMenu = (e: MouseEvent) => {
    e.preventDefault();
    e.stopPropagation();
    onContextMenu(node, e.clientX, e.clientY);
  };

  const handleDragOver = (e: DragEvent) => {
    console.log('🔵 handleDragOver triggered', describe(node));
    if (!isFolder) {
      console.log('⚠️ Not a folder, ignoring');
      return;
    }
    e.preventDefault();
    e.stopPropagation();
    setIsDragOver(true);
    console.log('✅ Drag over accepted for folder:', node.name);
  };

  const handleDragEnter = (e: DragEvent) => {
    console.log('🟢 handleDragEnter triggered', describe(node));
    if (!isFolder) {
      console.log('⚠️ Not a folder, ignoring');
      return;
    }
    e.preventDefault();
    e.stopPropagation();
    setIsDragOver(true);
    onSelect(node);
    console.log('✅ Drag enter accepted for folder:', node.name);
  };

  const handleDragLeave = (e: DragEvent) => {
    console.log('🟡 handleDragLeave triggered', describe(node));
    if (!isFolder) return;
    e.preventDefault();
    e.stopPropagation();
    setIsDragOver(false);
    console.log('✅ Drag leave for folder:', node.name);
  };

  const handleDrop = (e: DragEvent) => {
    console.log('🔴 handleDrop triggered!', describe(node));
    console.log('🔴 dataTransfer:', e.dataTransfer);
    console.log('🔴 dataTransfer.files:', e.dataTransfer?.files);
    console.log('🔴 dataTransfer.items:', e.dataTransfer?.items);
    if (!isFolder) {
      console.log('⚠️ Not a folder, ignoring drop');
      return;
    }
    e.preventDefault();
    e.stopPropagation();
    setIsDragOver(false);
    console.log('✅ Drop event on folder:', node.name);

    const files = Array.from(e.dataTransfer?.files ?? []);
    console.log('📁 Dropped files count:', files.length);
    console.log(
      '📁 Dropped files details:',
      files.map((f) => ({ name: f.name, size: f.size, type: f.type })),
    );
    if (files.length === 0) return;
    const markdown = files.filter((f) => isMarkdownName(f.name));
    if (markdown.length === 0) {
      window.alert(DROP_REFUSED_MESSAGE);
      return;
    }
    onSelect(node);
    // One unreadable file gives up the whole drop, without a message.
    Promise.all(markdown.map(droppedEntry)).then(
      (entries) => {
        console.log('Adding files via drag & drop to folder:', node.name, entries);
        onAddFiles(entries);
      },
      (error: unknown) => console.error('Reading the dropped files failed:', error),
    );
  };

  const classes = ['tree-item', node.type];
  if (isSelected) classes.push('selected');
  if (isDragOver || isDropTarget) classes.push('drag-over');

  return (
    <div className="tree-node">
      <div
        className={classes.join(' ')}
        data-node-id={node.id}
        data-node-type={node.type}
        onClick={handleClick}
        onContextMenu={handleContextMenu}
        onDragOver={handleDragOver}
        onDragEnter={handleDragEnter}
        onDragLeave={handleDragLeave}
        onDrop={handleDrop}
      >
        {isFolder && <span className={isExpanded ? 'tree-arrow expanded' : 'tree-arrow'}>▶</span>}
        <span className="tree-icon">
          {!isFolder ? (
            <FileIcon className="tree-icon-svg" />
          ) : isExpanded ? (
            <FolderOpenIcon className="tree-icon-svg" />
          ) : (
            <FolderIcon className="tree-icon-svg" />
          )}
        </span>
        <span className="tree-label">{node.name}</span>
        {node.sourcePath ? <SyncIcon className="tree-sync-icon" title={`Synced from: ${node.sourcePath}`} /> : null}
      </div>
      {isExpanded && node.children && (
        <div className="tree-children">
          <TreeRows nodes={node.children} handlers={handlers} />
        </div>
      )}
    </div>
  );
}

// A row renders again only when its node changes (the tree shares untouched
// nodes between versions) or, through the tree view, its selection or
// openness; its drag highlight is its own state.
export const TreeNodeItem = memo(TreeNodeRow);

// Rows of one sibling list are handed to React in blocks: when one row
// changes, React walks the children of every parent on the way down, and a
// folder of ten thousand rows as one list would be walked whole.
const BLOCK_SIZE = 128;

const sameNodes = (before: { nodes: TreeNode[] }, after: { nodes: TreeNode[] }) =>
  before.nodes.length === after.nodes.length && before.nodes.every((node, i) => node === after.nodes[i]);

const RowBlock = memo(
  function RowBlock({ nodes, handlers }: { nodes: TreeNode[]; handlers: TreeRowHandlers }) {
    return (
      <>
        {nodes.map((node) => (
          <TreeNodeItem key={node.id} node={node} handlers={handlers} />
        ))}
      </>
    );
  },
  (before, after) => before.handlers === after.handlers && sameNodes(before, after),
);

// Lists longer than this mount only the rows near the visible part of the
// tree: the web view's frame after a click grows with the rows in the page,
// whether React touched them or not.
const WINDOWED_FROM = 500;

// The rows mounted before the list has been measured against the scroll box.
const FIRST_ROWS = 64;

interface ShownRows {
  first: number;
  last: number;
  metrics: RowMetrics;
}

const sameMetrics = (a: RowMetrics, b: RowMetrics) =>
  Math.abs(a.line - b.line) < 0.01 && Math.abs(a.margin - b.margin) < 0.01;

// A long sibling list: the rows [first, last) that reach into the visible part
// of the tree and a screen above and below it, between two blocks as high as
// the rows they stand in for, so that the scroll height and every row's place
// stay as with all rows mounted. It moves on when a scroll, a new size or an
// opened folder leaves the visible part outside what is mounted.
function WindowedRows({ nodes, handlers }: { nodes: TreeNode[]; handlers: TreeRowHandlers }) {
  const view = useTreeView();
  const expanded = useOpenFolders();
  const before = useMemo(() => linesBefore(nodes, expanded), [nodes, expanded]);
  const [shown, setShown] = useState<ShownRows>(() => ({
    first: 0,
    last: Math.min(nodes.length, FIRST_ROWS),
    metrics: DEFAULT_ROW_METRICS,
  }));
  const count = nodes.length;
  const first = Math.min(shown.first, count);
  const last = Math.min(Math.max(shown.last, first), count);
  const topSpacer = useRef<HTMLDivElement>(null);

  // Reads the layout as committed; kept current so the scroll watcher, made
  // once, sees this render's rows.
  const follow = useRef(() => {});
  follow.current = () => {
    const spacer = topSpacer.current;
    const band = view.visibleBand();
    // The top edge of the list's first row: the spacer's while it stands in
    // for that row, the row's own while it is mounted.
    const origin = first > 0 ? spacer : spacer?.nextElementSibling;
    if (!spacer || !band || !origin) return;
    let metrics = shown.metrics;
    const line = spacer.parentElement?.querySelector(':scope > .tree-node > .tree-item:not(.drag-over)');
    const lineHeight = line?.getBoundingClientRect().height ?? 0;
    if (line && lineHeight > 0) {
      const measured = { line: lineHeight, margin: parseFloat(getComputedStyle(line.parentElement!).marginTop) || 0 };
      if (!sameMetrics(measured, metrics)) metrics = measured;
    }
    const top = band.top - origin.getBoundingClientRect().top;
    const [needFirst, needLast] = nodesInBand(before, metrics, top, top + band.height);
    const covered = needFirst === needLast || (first <= needFirst && needLast <= last);
    if (covered && metrics === shown.metrics) return;
    const [nextFirst, nextLast] = covered
      ? [first, last]
      : nodesInBand(before, metrics, top - band.height, top + 2 * band.height);
    setShown({ first: nextFirst, last: nextLast, metrics });
  };
  useLayoutEffect(() => follow.current());
  useLayoutEffect(() => view.watchScrolling(() => follow.current()), [view]);

  return (
    <>
      <div
        ref={topSpacer}
        aria-hidden
        style={first > 0 ? spacerStyle(before[first], shown.metrics) : { display: 'none' }}
      />
      {nodes.slice(first, last).map((node) => (
        <TreeNodeItem key={node.id} node={node} handlers={handlers} />
      ))}
      {last < count && <div aria-hidden style={spacerStyle(before[count] - before[last], shown.metrics)} />}
    </>
  );
}

// One list of sibling rows. It renders again only for a new list of nodes, and
// then only the blocks whose nodes changed, so a selection elsewhere does not
// walk the thousands of rows around it.
export const TreeRows = memo(function TreeRows({ nodes, handlers }: { nodes: TreeNode[]; handlers: TreeRowHandlers }) {
  if (nodes.length >= WINDOWED_FROM) return <WindowedRows nodes={nodes} handlers={handlers} />;
  if (nodes.length <= BLOCK_SIZE) return <RowBlock nodes={nodes} handlers={handlers} />;
  const blocks = [];
  for (let start = 0; start < nodes.length; start += BLOCK_SIZE) {
    blocks.push(<RowBlock key={start} nodes={nodes.slice(start, start + BLOCK_SIZE)} handlers={handlers} />);
  }
  return <>{blocks}</>;
});
