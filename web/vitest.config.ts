import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

export default defineConfig({
  plugins: [react()],
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/test/setup.ts'],
    restoreMocks: true,
    // Many tests mount the whole page over a real SQLite database. On a busy
    // machine (load 50 to 70 on 8 cores) the first test of a file took over
    // 60 s; the allowance only bounds a test that hangs, so it is sized for
    // such a machine.
    testTimeout: 180_000,
    hookTimeout: 180_000,
  },
});
