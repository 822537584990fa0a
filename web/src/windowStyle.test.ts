import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeBridge } from './test/fakeBridge';
import { WINDOW_RESIZED } from './wireNames';

type WindowStyleModule = typeof import('./windowStyle');

let bridge: FakeBridge;
let style: WindowStyleModule;
let errors: ReturnType<typeof vi.spyOn>;

beforeEach(async () => {
  // The module keeps its options and subscription for the page's life: a fresh one per test.
  vi.resetModules();
  style = await import('./windowStyle');
  bridge = new FakeBridge()
    .install()
    .on('enable_modern_window_style', () => null)
    .on('reposition_traffic_lights', () => null);
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => vi.restoreAllMocks());

const sent = () =>
  bridge.calls
    .filter((call) => call.cmd !== 'plugin:event|listen' && call.cmd !== 'plugin:event|unlisten')
    .map((call) => [call.cmd, call.args]);
const win = { label: 'main', listeners: {} };
const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('WindowStyle', () => {
  it.each([
    {
      name: 'nothing is sent before the style is enabled',
      act: async (s: WindowStyleModule) => s.repositionTrafficLights(),
      expected: [],
    },
    {
      name: 'no options: the default radius and zero offsets, also for later repositions',
      act: async (s: WindowStyleModule) => {
        await s.enableModernWindowStyle();
        await s.repositionTrafficLights();
      },
      expected: [
        ['enable_modern_window_style', { windowLabel: 'main', cornerRadius: 12, offsetX: 0, offsetY: 0 }],
        ['reposition_traffic_lights', { window: win, offsetX: 0, offsetY: 0 }],
      ],
    },
    {
      name: 'a 0 is sent as 0 and a null takes the default',
      act: async (s: WindowStyleModule) => {
        await s.enableModernWindowStyle({ cornerRadius: 0, offsetX: null, offsetY: -4 });
        await s.repositionTrafficLights();
      },
      expected: [
        ['enable_modern_window_style', { windowLabel: 'main', cornerRadius: 0, offsetX: 0, offsetY: -4 }],
        ['reposition_traffic_lights', { window: win, offsetX: 0, offsetY: -4 }],
      ],
    },
    {
      name: 'the latest options are the ones repositions use',
      act: async (s: WindowStyleModule) => {
        await s.enableModernWindowStyle({ cornerRadius: 12, offsetX: -8, offsetY: -4 });
        await s.enableModernWindowStyle({ offsetX: 2 });
        await s.repositionTrafficLights();
      },
      expected: [
        ['enable_modern_window_style', { windowLabel: 'main', cornerRadius: 12, offsetX: -8, offsetY: -4 }],
        ['enable_modern_window_style', { windowLabel: 'main', cornerRadius: 12, offsetX: 2, offsetY: 0 }],
        ['reposition_traffic_lights', { window: win, offsetX: 2, offsetY: 0 }],
      ],
    },
  ])('$name', async ({ act, expected }) => {
    await act(style);
    await settled();
    expect(sent()).toEqual(expected);
    expect(errors).not.toHaveBeenCalled();
  });

  it('repositions the buttons on every resize of its own window, through one subscription', async () => {
    await style.enableModernWindowStyle({ cornerRadius: 12, offsetX: -8, offsetY: -4 });
    await style.enableModernWindowStyle({ cornerRadius: 12, offsetX: -8, offsetY: -4 });
    await vi.waitFor(() => expect(bridge.calls.filter((c) => c.cmd === 'plugin:event|unlisten')).toHaveLength(1));
    expect(bridge.listenerCount(WINDOW_RESIZED)).toBe(1);
    expect(bridge.calls.find((c) => c.cmd === 'plugin:event|listen')?.args).toMatchObject({ webview: 'main' });

    bridge.emit(WINDOW_RESIZED, { width: 900, height: 700 }, 'main');
    bridge.emit(WINDOW_RESIZED, { width: 800, height: 700 }, 'main');
    bridge.emit(WINDOW_RESIZED, { width: 800, height: 700 }, 'another');
    await vi.waitFor(() => expect(sent().filter(([cmd]) => cmd === 'reposition_traffic_lights')).toHaveLength(2));
    expect(sent().at(-1)).toEqual(['reposition_traffic_lights', { window: win, offsetX: -8, offsetY: -4 }]);
  });

  it('makes one subscription when two calls come at once', async () => {
    await Promise.all([style.enableModernWindowStyle(), style.enableModernWindowStyle()]);
    await vi.waitFor(() => expect(bridge.calls.filter((c) => c.cmd === 'plugin:event|unlisten')).toHaveLength(1));
    expect(bridge.listenerCount(WINDOW_RESIZED)).toBe(1);
  });

  it('writes a failed style, rejects, subscribes to nothing, and keeps the offsets for title changes', async () => {
    bridge.on('enable_modern_window_style', () => {
      throw 'the window is gone';
    });

    await expect(style.enableModernWindowStyle({ offsetX: -8, offsetY: -4 })).rejects.toBe('the window is gone');
    expect(errors).toHaveBeenCalledWith('Failed to enable modern window style:', 'the window is gone');
    await style.repositionTrafficLights();
    await settled();
    expect(bridge.listenerCount(WINDOW_RESIZED)).toBe(0);
    expect(sent().at(-1)).toEqual(['reposition_traffic_lights', { window: win, offsetX: -8, offsetY: -4 }]);
  });

  it.each([
    ['reposition_traffic_lights', 'Failed to reposition traffic lights:'],
    ['plugin:event|listen', 'Failed to setup resize listener:'],
  ])('writes a failure of %s and resolves', async (cmd, message) => {
    bridge.on(cmd, () => {
      throw 'refused';
    });
    await style.enableModernWindowStyle();
    await expect(style.repositionTrafficLights()).resolves.toBeUndefined();
    await vi.waitFor(() => expect(errors).toHaveBeenCalledWith(message, 'refused'));
    expect(errors).toHaveBeenCalledTimes(1);
  });
});
