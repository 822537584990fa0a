import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import App from './App';
import './styles.css';

// The database layer is a chunk of its own and imports the command call from
// this entry, so the page carries one copy of the bridge client.
export { invoke } from './bridge';

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
