import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';

afterEach(() => {
  cleanup();
  delete window.webkit;
  delete window.__QUILLANE_BRIDGE__;
});
