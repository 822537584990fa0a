import { useEffect, useRef, useState } from 'react';
import { invoke } from '../bridge';
import { DialogLayer, useModalDialog } from './modalDialog';

export interface AboutDialogProps {
  onClose: () => void;
}

// Each opening asks the shell afresh; an answer that arrives after the box has
// closed finds nobody to show it to.
function useAppVersion(): string {
  const [version, setVersion] = useState('...');
  useEffect(() => {
    let open = true;
    invoke<unknown>('plugin:app|version').then(
      (answer) => open && setVersion(String(answer)),
      () => open && setVersion('Unknown'),
    );
    return () => {
      open = false;
    };
  }, []);
  return version;
}

export function AboutDialog({ onClose }: AboutDialogProps) {
  const version = useAppVersion();
  const box = useRef<HTMLDivElement>(null);
  // Escape closes the box as its Close button does.
  useModalDialog(box, DialogLayer.about, { onEscape: onClose });
  return (
    <div className="about-overlay" onClick={onClose}>
      <div
        className="about-dialog"
        role="dialog"
        aria-modal="true"
        aria-label="About Quillane"
        ref={box}
        tabIndex={-1}
        onClick={(e) => e.stopPropagation()}
      >
        <div className="about-header">
          <img className="about-icon" src="/app-icon-ql.png" alt="Quillane Icon" />
          <h2>Quillane</h2>
          <p className="version">Version {version}</p>
        </div>
        <div className="about-content">
          <p className="about-description">
            Quillane is a desktop reader for Markdown on Linux: it keeps your Markdown files in a library tree of
            folders and shows each one rendered or as its source text.
          </p>
          <section className="about-section">
            <h3>Made by</h3>
            <p className="company-name">Brannoc Labs</p>
          </section>
          <section className="about-section">
            <h3>License</h3>
            <p className="license-info">MIT License</p>
            <p className="license-text">Copyright © 2026 Brannoc Labs</p>
            <p className="license-text">
              Permission is hereby granted, free of charge, to any person obtaining a copy of this software and
              associated documentation files (the "Software"), to deal in the Software without restriction, including
              without limitation the rights to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
              copies of the Software, and to permit persons to whom the Software is furnished to do so, subject to the
              following conditions:
            </p>
            <p className="license-text">
              The above copyright notice and this permission notice shall be included in all copies or substantial
              portions of the Software.
            </p>
            <p className="license-text">
              THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT NOT
              LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO
              EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER
              IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR
              THE USE OR OTHER DEALINGS IN THE SOFTWARE.
            </p>
          </section>
        </div>
        <div className="about-footer">
          <button type="button" className="btn-close" onClick={onClose}>
            Close
          </button>
        </div>
      </div>
    </div>
  );
}
