// The names the page and the shell both write. The shell keeps the same list
// in src/platform/app/wire_names.hpp; wireNames.test.ts holds the two equal.

/** The script message handler the page posts its calls to. */
export const MESSAGE_HANDLER = 'quillane';
/** The global under which the page's bridge client stands for the shell's scripts and events. */
export const PAGE_CLIENT = '__QUILLANE_BRIDGE__';
/** Where the page fetches a one-time channel's bytes, followed by its token. */
export const CHANNEL_PATH = '/__quillane/channel/';
/** An element carrying this attribute (not "false") moves the window when pressed. */
export const MOVE_WINDOW_ATTRIBUTE = 'data-quillane-move-window';

/** {width, height} in pixels, whenever the window's size changes. */
export const WINDOW_RESIZED = 'quillane://window-resized';
/** Files dragged over the window: {position}, {position}, {paths, position}, null. */
export const DRAG_ENTER = 'quillane://drag-enter';
export const DRAG_OVER = 'quillane://drag-over';
export const DRAG_DROP = 'quillane://drag-drop';
export const DRAG_LEAVE = 'quillane://drag-leave';
