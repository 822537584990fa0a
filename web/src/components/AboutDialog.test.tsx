import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { FakeBridge } from '../test/fakeBridge';
import { AboutDialog } from './AboutDialog';

const versionLine = () => document.querySelector('.version')?.textContent;

describe('AboutDialog', () => {
  it.each([
    ['the version the shell answers', () => '0.5.0', 'Version 0.5.0'],
    [
      '"Unknown" when the query fails',
      () => {
        throw 'Command plugin:app|version not allowed by ACL';
      },
      'Version Unknown',
    ],
  ])('shows "Version ..." and then %s', async (_case, answer, shown) => {
    const bridge = new FakeBridge().install();
    const gate = bridge.gate((call) => call.cmd === 'plugin:app|version');
    bridge.on('plugin:app|version', answer);
    render(<AboutDialog onClose={() => {}} />);
    await gate.reached;
    expect(versionLine()).toBe('Version ...');
    gate.release();
    await waitFor(() => expect(versionLine()).toBe(shown));
  });

  it('asks again at every opening', async () => {
    let version = '1.0.0';
    const bridge = new FakeBridge().install().on('plugin:app|version', () => version);
    const first = render(<AboutDialog onClose={() => {}} />);
    await waitFor(() => expect(versionLine()).toBe('Version 1.0.0'));
    first.unmount();
    version = '1.0.1';
    render(<AboutDialog onClose={() => {}} />);
    expect(versionLine()).toBe('Version ...');
    await waitFor(() => expect(versionLine()).toBe('Version 1.0.1'));
    expect(bridge.calls.filter((c) => c.cmd === 'plugin:app|version')).toHaveLength(2);
  });

  it('closes by "Close" or Escape without a click behind it, and by a click beside the box with one', () => {
    new FakeBridge().install().on('plugin:app|version', () => '0.5.0');
    const onClose = vi.fn();
    const behind = vi.fn();
    render(
      <div onClick={behind}>
        <AboutDialog onClose={onClose} />
      </div>,
    );
    fireEvent.click(screen.getByRole('heading', { name: 'Quillane' }));
    fireEvent.click(screen.getByAltText('Quillane Icon'));
    expect([onClose.mock.calls.length, behind.mock.calls.length]).toEqual([0, 0]);
    // The focus is on Close and Tab keeps it there, the box's one control.
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Close' }));
    fireEvent.keyDown(document.activeElement!, { key: 'Tab' });
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Close' }));

    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect([onClose.mock.calls.length, behind.mock.calls.length]).toEqual([1, 0]);
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    expect([onClose.mock.calls.length, behind.mock.calls.length]).toEqual([2, 0]);
    act(() => {
      fireEvent.click(document.querySelector('.about-overlay')!);
    });
    expect([onClose.mock.calls.length, behind.mock.calls.length]).toEqual([3, 1]);
  });
});
