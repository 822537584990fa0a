import fs from 'node:fs';
import { App, launchPlain, tempDir, writeFiles } from './lib/app.js';
const text = Array.from({ length: 30000 }, (_, i) => `## Section ${i}\n\nA paragraph with *emphasis* and \`code\`, long enough to wrap across a line or two of the pane, as notes do.\n\n- one\n- two\n`).join('\n');
const docs = writeFiles(tempDir('quillane-shot-'), { 'big.md': text });
const app = await App.start();
try {
  await launchPlain(app.env, [docs['big.md']]);
  await app.waitInPage('progress', "return document.querySelector('.render-progress') !== null;", 60_000);
  fs.writeFileSync('/tmp/freeze/progress.png', await app.screenshot());
  console.log(await app.script("return document.querySelector('.render-progress').textContent"));
} finally { await app.stop(); }
