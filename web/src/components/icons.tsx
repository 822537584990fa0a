import type { ReactNode } from 'react';

// The page's outline icons: drawn on a 24 by 24 box, never filled, stroked in
// the text colour, so the style sheet colours and sizes them through classes.
function Outline({ className, children }: { className?: string; children: ReactNode }) {
  return (
    <svg
      className={className}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.5}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      {children}
    </svg>
  );
}

type IconProps = { className?: string };

export const DatabaseIcon = ({ className }: IconProps) => (
  <Outline className={className}>
    <ellipse cx="12" cy="5.5" rx="7.5" ry="2.75" />
    <path d="M4.5 5.5v13c0 1.5 3.4 2.75 7.5 2.75s7.5-1.25 7.5-2.75v-13" />
    <path d="M4.5 12c0 1.5 3.4 2.75 7.5 2.75s7.5-1.25 7.5-2.75" />
  </Outline>
);

export const ClockIcon = ({ className }: IconProps) => (
  <Outline className={className}>
    <circle cx="12" cy="12" r="9" />
    <path d="M12 7v5l3.5 2" />
  </Outline>
);

export const InfoIcon = ({ className }: IconProps) => (
  <Outline className={className}>
    <circle cx="12" cy="12" r="9" />
    <path d="M12 11v5.5" />
    <path d="M12 7.75v.01" />
  </Outline>
);

const FOLDER =
  'M3 6.75A1.75 1.75 0 0 1 4.75 5h4.1l2 2.25h8.4A1.75 1.75 0 0 1 21 9v8.25A1.75 1.75 0 0 1 19.25 19H4.75A1.75 1.75 0 0 1 3 17.25z';

export const FolderIcon = ({ className }: IconProps) => (
  <Outline className={className}>
    <path d={FOLDER} />
  </Outline>
);

export const FolderOpenIcon = ({ className }: IconProps) => (
  <Outline className={className}>
    <path d="M3 17.25V6.75A1.75 1.75 0 0 1 4.75 5h4.1l2 2.25h6.4A1.75 1.75 0 0 1 19 9v1.5" />
    <path d="M3 17.25 5.6 11.3a1.75 1.75 0 0 1 1.6-1.05h13.1a1 1 0 0 1 .92 1.4l-2.4 6.3A1.75 1.75 0 0 1 17.2 19H4.75A1.75 1.75 0 0 1 3 17.25z" />
  </Outline>
);

export const FolderPlusIcon = ({ className }: IconProps) => (
  <Outline className={className}>
    <path d={FOLDER} />
    <path d="M12 10.5v5.5M9.25 13.25h5.5" />
  </Outline>
);

const PAGE = 'M14 3H7.25A1.75 1.75 0 0 0 5.5 4.75v14.5A1.75 1.75 0 0 0 7.25 21h9.5a1.75 1.75 0 0 0 1.75-1.75V7.5z';
const PAGE_FOLD = 'M14 3v4.5h4.5';

export const FileIcon = ({ className }: IconProps) => (
  <Outline className={className}>
    <path d={PAGE} />
    <path d={PAGE_FOLD} />
    <path d="M8.75 11.5h6.5M8.75 14.5h6.5M8.75 17.5h4" />
  </Outline>
);

export const FilePlusIcon = ({ className }: IconProps) => (
  <Outline className={className}>
    <path d={PAGE} />
    <path d={PAGE_FOLD} />
    <path d="M12 11v6M9 14h6" />
  </Outline>
);

export const FileDownloadIcon = ({ className }: IconProps) => (
  <Outline className={className}>
    <path d={PAGE} />
    <path d={PAGE_FOLD} />
    <path d="M12 10.5v6.5M9.25 14.25 12 17l2.75-2.75" />
  </Outline>
);

export const SyncIcon = ({ className, title }: IconProps & { title?: string }) => (
  <Outline className={className}>
    {title !== undefined && <title>{title}</title>}
    <path d="M19.5 10.5A7.5 7.5 0 0 0 6 7.1L4.5 8.5" />
    <path d="M4.5 4.5v4h4" />
    <path d="M4.5 13.5A7.5 7.5 0 0 0 18 16.9l1.5-1.4" />
    <path d="M19.5 19.5v-4h-4" />
  </Outline>
);

export const LinkIcon = ({ className }: IconProps) => (
  <Outline className={className}>
    <path d="M10 14a4 4 0 0 0 5.66 0l3-3a4 4 0 0 0-5.66-5.66l-1.25 1.25" />
    <path d="M14 10a4 4 0 0 0-5.66 0l-3 3a4 4 0 0 0 5.66 5.66l1.25-1.25" />
  </Outline>
);

export const PencilSquareIcon = ({ className }: IconProps) => (
  <Outline className={className}>
    <path d="M11 5H6.75A1.75 1.75 0 0 0 5 6.75v10.5A1.75 1.75 0 0 0 6.75 19h10.5A1.75 1.75 0 0 0 19 17.25V13" />
    <path d="M17.2 3.8a1.9 1.9 0 0 1 2.7 2.7L12 14.4l-3.5.9.9-3.5z" />
  </Outline>
);

export const TrashIcon = ({ className }: IconProps) => (
  <Outline className={className}>
    <path d="M4.5 6.5h15" />
    <path d="M9.5 6.5V4.75A.75.75 0 0 1 10.25 4h3.5a.75.75 0 0 1 .75.75V6.5" />
    <path d="M6.5 6.5l.9 12.6A1.75 1.75 0 0 0 9.15 20.75h5.7a1.75 1.75 0 0 0 1.75-1.65l.9-12.6" />
    <path d="M10 10.5v6M14 10.5v6" />
  </Outline>
);

export const CodeIcon = ({ className }: IconProps) => (
  <Outline className={className}>
    <path d="M8 7.5 3.5 12 8 16.5M16 7.5l4.5 4.5-4.5 4.5M13.5 5l-3 14" />
  </Outline>
);

export const EyeIcon = ({ className }: IconProps) => (
  <Outline className={className}>
    <path d="M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z" />
    <circle cx="12" cy="12" r="3" />
  </Outline>
);

export const PrinterIcon = ({ className }: IconProps) => (
  <Outline className={className}>
    <path d="M7 9V3.75h10V9" />
    <path d="M7 17H5.25A1.75 1.75 0 0 1 3.5 15.25v-4.5A1.75 1.75 0 0 1 5.25 9h13.5a1.75 1.75 0 0 1 1.75 1.75v4.5A1.75 1.75 0 0 1 18.75 17H17" />
    <path d="M7 14h10v6.25H7z" />
  </Outline>
);

export const DotsVerticalIcon = ({ className }: IconProps) => (
  <Outline className={className}>
    <path d="M12 5.5v.01M12 12v.01M12 18.5v.01" />
  </Outline>
);
