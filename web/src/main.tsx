import './startMark';
import { StrictMode } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import App from './App';
import { loadedRendering } from './document/loadRendering';
import { makeSourceWholeForPrinting } from './document/sourceWindow';
import './styles.css';

// The database layer is a chunk of its own and imports the command call from
// this entry, so the page carries one copy of the bridge client.
export { invoke } from './bridge';

// Both ways to print (the document menu and the application menu) end in
// window.print(), and this web view sends no beforeprint event: a large
// document (or source) is made whole here, before the print dialog lays it
// out. Without the rendering loaded, no rendered document has been shown.
const print = window.print.bind(window);
window.print = () => {
  loadedRendering()?.makeWholeForPrinting();
  makeSourceWholeForPrinting();
  print();
};

performance.mark('quillane:script-end');
// The first render is committed, and App's mount effect started, before the
// script's task ends: the library load then overlaps the first style, layout
// and paint instead of waiting behind them for a later task.
const root = createRoot(document.getElementById('root')!);
flushSync(() =>
  root.render(
    <StrictMode>
      <App />
    </StrictMode>,
  ),
);
