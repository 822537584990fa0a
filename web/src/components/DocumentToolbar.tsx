import { useEffect, useRef, useState, type ReactNode } from 'react';
import { SHOW_IN_FILE_MANAGER } from '../library/documentActions';
import { useMenuPlacement } from './menuPlacement';
import {
  CodeIcon,
  DotsVerticalIcon,
  EyeIcon,
  FileDownloadIcon,
  FolderIcon,
  PencilSquareIcon,
  PrinterIcon,
  TrashIcon,
} from './icons';

export interface DocumentToolbarProps {
  filePath?: string;
  fileName?: string;
  isSourceMode?: boolean;
  onToggleSourceMode?: () => void;
  onPrint?: () => void;
  onSaveAsPDF?: () => void;
  onShowInFinder?: () => void;
  onRename?: () => void;
  onDelete?: () => void;
}

export function DocumentToolbar(props: DocumentToolbarProps) {
  const { filePath, fileName, isSourceMode = false } = props;
  const [isMenuOpen, setIsMenuOpen] = useState(false);
  const triggerRef = useRef<HTMLDivElement>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  // Under the button, right edges aligned; above it or leftwards where the
  // window has no room for that.
  const menuPlace = useMenuPlacement(menuRef, () => buttonRef.current?.getBoundingClientRect() ?? null, {
    align: 'end',
    gap: 4,
  });
  const hasRealPath = !!filePath && filePath !== fileName;

  // The press closes the menu before the click that follows it does its own
  // work elsewhere in the page.
  useEffect(() => {
    const onPress = (e: MouseEvent) => {
      if (triggerRef.current && e.target instanceof Node && triggerRef.current.contains(e.target)) return;
      setIsMenuOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setIsMenuOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('keydown', onKey);
    };
  }, []);

  const entry = (label: string, icon: ReactNode, action: (() => void) | undefined, extra?: 'active' | 'delete') => (
    <div
      className={extra ? `dropdown-menu-item ${extra}` : 'dropdown-menu-item'}
      role="menuitem"
      onClick={() => {
        action?.();
        setIsMenuOpen(false);
      }}
    >
      {icon}
      <span>{label}</span>
      {extra === 'active' && <span className="checkmark">✓</span>}
    </div>
  );

  return (
    <div className="file-titlebar">
      <div className="file-path-display">{filePath ? filePath : 'No file selected'}</div>
      <div className="options-menu-trigger" ref={triggerRef}>
        <button
          ref={buttonRef}
          type="button"
          className="options-button"
          aria-label="Document options"
          disabled={!filePath}
          onClick={() => setIsMenuOpen((open) => !open)}
        >
          <DotsVerticalIcon />
        </button>
        {isMenuOpen && (
          <div className="options-dropdown-menu" role="menu" ref={menuRef} style={menuPlace}>
            {entry('Source', <CodeIcon />, props.onToggleSourceMode, isSourceMode ? 'active' : undefined)}
            {entry('Preview', <EyeIcon />, props.onToggleSourceMode, isSourceMode ? undefined : 'active')}
            <div className="dropdown-menu-divider" />
            {entry('Print', <PrinterIcon />, props.onPrint)}
            {entry('Save as PDF', <FileDownloadIcon />, props.onSaveAsPDF)}
            <div className="dropdown-menu-divider" />
            {hasRealPath && entry(SHOW_IN_FILE_MANAGER, <FolderIcon />, props.onShowInFinder)}
            {entry('Rename', <PencilSquareIcon />, props.onRename)}
            <div className="dropdown-menu-divider" />
            {entry('Delete', <TrashIcon />, props.onDelete, 'delete')}
          </div>
        )}
      </div>
    </div>
  );
}
