import { memo, useState, type DragEvent, type MouseEvent } from 'react';
import type { TreeNode } from '../types';
import { isMarkdownName } from '../library/tree';
import { FileIcon, FolderIcon, FolderOpenIcon, SyncIcon } from './icons';

// A file handed over for the library: a path on disk, or, when the drop came
// without one, the bare name with the text already read.
export interface DroppedFile {
  name: string;
  filePath: string;
  content?: string;
}

export const DROP_REFUSED_MESSAGE = 'Only Markdown files (.md, .markdown, .mdx, .mdown) can be added';

export interface TreeNodeItemProps {
  node: TreeNode;
  isSelected: boolean;
  selectedNodeId?: string;
  expandedFolders: ReadonlySet<string>;
  onSelect: (node: TreeNode) => void;
  onFolderToggle: (id: string) => void;
  onContextMenu: (node: TreeNode, x: number, y: number) => void;
  onAddFiles?: (files: DroppedFile[]) => void;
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
  const { node, isSelected, selectedNodeId, expandedFolders, onSelect, onFolderToggle, onContextMenu, onAddFiles } = props;
  const [isDragOver, setIsDragOver] = useState(false);
  const isFolder = node.type === 'folder';
  const isExpanded = isFolder && expandedFolders.has(node.id);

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
    console.log('📁 Dropped files details:', files.map((f) => ({ name: f.name, size: f.size, type: f.type })));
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
        onAddFiles?.(entries);
      },
      (error: unknown) => console.error('Reading the dropped files failed:', error),
    );
  };

  const classes = ['tree-item', node.type];
  if (isSelected) classes.push('selected');
  if (isDragOver) classes.push('drag-over');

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
          {node.children.map((child) => (
            <TreeNodeItem
              key={child.id}
              {...props}
              node={child}
              isSelected={child.id === selectedNodeId}
            />
          ))}
        </div>
      )}
    </div>
  );
}

const isOpenFolder = (props: TreeNodeItemProps) =>
  props.node.type === 'folder' && props.expandedFolders.has(props.node.id);

// A row renders again only when what it shows changes: its node (the tree
// shares untouched nodes between versions), its selection, whether it is
// open, or its handlers. The tree's selection and open folders matter to a
// row only while it is open, for the rows below it; a file or a closed folder
// ignores them. Its drag highlight is its own state.
function rowUnchanged(before: TreeNodeItemProps, after: TreeNodeItemProps): boolean {
  if (
    before.node !== after.node ||
    before.isSelected !== after.isSelected ||
    before.onSelect !== after.onSelect ||
    before.onFolderToggle !== after.onFolderToggle ||
    before.onContextMenu !== after.onContextMenu ||
    before.onAddFiles !== after.onAddFiles
  )
    return false;
  const open = isOpenFolder(after);
  if (open !== isOpenFolder(before)) return false;
  return !open || (before.selectedNodeId === after.selectedNodeId && before.expandedFolders === after.expandedFolders);
}

export const TreeNodeItem = memo(TreeNodeRow, rowUnchanged);
