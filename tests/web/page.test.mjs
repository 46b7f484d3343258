// The page in headless Chromium, served as any static server would: each program's frames are its
// own, on the GPU and on the CPU alike, WebGL kept for a GPU; keys and taps end it as on the PC while
// the browser keeps its own keys; a program's button runs it and Run/Stop says what it does; the page
// names the programs by their titles with stills of their frames, and speaks of keys where there is
// a keyboard; it is paced by the 70.086 Hz refresh and does not race to catch up after a freeze; it
// keeps the screen awake while it runs; and it looks right on a phone either way up and on a desktop.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { box, fits, hasReference, inContext, launch, onAGpu, openProgram, pageDir, pixelsUnlikeReference, programs,
         referenceCrcs, rendererNamed, serve, textScreen, textScreenIsReadable, waitForState } from './browser.mjs';
import { refreshMillis as modeRefreshMillis, programFacts } from './product_constants.mjs';

const artifactDir = process.env.TUNNEL_WEB_ARTIFACTS || path.join(pageDir, '..', 'web-test');


let server;
let browser;

before(async () => {
  fs.mkdirSync(artifactDir, { recursive: true });
  server = await serve(pageDir);
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// The page on a program in a fresh browser context (inContext's options).
const withPage = (program, setup, body, contextOptions) =>
  inContext(browser, [server.url], contextOptions, async (context) => {
    const page = await openProgram(context, server.url, program, setup);
    await body(page, context);
  });

const hook = (page, expression) => page.evaluate(expression);

// A phone held upright and on its side, and a desktop window.
const phone = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true };
const phoneOnItsSide = { viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true };
const desktop = { viewport: { width: 1280, height: 960 } };

// Whether an element has the keyboard focus and shows it with a ring.
const focusRing = (page, id) => page.evaluate((id) => {
  const element = document.getElementById(id);
  const style = getComputedStyle(element);
  return document.activeElement === element && style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2;
}, id);

// The canvas's own pixels (not as the browser scales them), read back.
const pixels = (page) => hook(page, () => tunnelTest.pixels());

test('each program shows its own frames, through its own palette, on the GPU', async (t) => {
  for (const program of programs) {
    if (!hasReference(program)) {
      t.test(program, { skip: `no reference frames of ${program}` });
      continue;
    }
    await t.test(program, () => withPage(program, { watch: [1, 2, 33, 34, 100], holdAfter: 33, preserveDrawingBuffer: true }, async (page) => {
      const reference = referenceCrcs(program);
      let state = await waitForState(page, 'state.held');
      assert.equal(state.program, program);
      assert.equal(state.frames, 33);
      assert.equal(state.presentation, 'webgl2', 'the colours looked up on the GPU where there is WebGL');
      const held = await hook(page, () => ({ crcs: tunnelTest.crcs(), screen: tunnelTest.crc() }));
      for (const frame of [1, 2, 33]) assert.equal(held.crcs[frame], reference[frame], `frame ${frame}`);
      assert.equal(held.screen, reference[33], 'the screen page while held');
      assert.equal(pixelsUnlikeReference(await pixels(page), program, 33), 0, 'canvas pixels unlike the reference frame');
      await page.screenshot({ path: path.join(artifactDir, `${program}-frame0033.png`) });

      await hook(page, () => tunnelTest.release());
      state = await waitForState(page, 'state.frames >= 100');
      const crcs = await hook(page, () => tunnelTest.crcs());
      for (const frame of [34, 100]) assert.equal(crcs[frame], reference[frame], `frame ${frame}`);
      assert.equal(state.running, true);
    }, { init: onAGpu }));
  }
});

// WebGL taken away before the page's script runs, as on a browser or a machine without it.
const withoutContexts = (kinds) => `{
  const kinds = ${JSON.stringify(kinds)};
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function(kind, ...rest) {
    return kinds.includes(kind) ? null : getContext.call(this, kind, ...rest);
  };
}`;

test('WebGL 2, WebGL 1, no WebGL and a lost context all show exactly the reference frames', async (t) => {
  const cases = [
    ['WebGL 2', '', 'webgl2'],
    ['WebGL 1 with a luminance texture', withoutContexts(['webgl2']), 'webgl'],
    ['no WebGL: the RGBA expanded in wasm', withoutContexts(['webgl2', 'webgl', 'experimental-webgl']), '2d'],
    // A context given but the shaders refused, which leaves the canvas unfit for 2D.
    ['WebGL whose shaders do not link', 'WebGL2RenderingContext.prototype.getProgramParameter = () => false', '2d'],
  ];
  for (const [name, init, presentation] of cases) {
    await t.test(name, () => withPage('glowtunnel', { watch: [1, 33], holdAfter: 33, preserveDrawingBuffer: true }, async (page) => {
      const state = await waitForState(page, 'state.held');
      assert.equal(state.presentation, presentation);
      const reference = referenceCrcs('glowtunnel');
      assert.deepEqual(await hook(page, () => tunnelTest.crcs()), { 1: reference[1], 33: reference[33] });
      assert.equal(pixelsUnlikeReference(await pixels(page), 'glowtunnel', 33), 0, 'canvas pixels unlike the reference frame');
    }, { init: onAGpu + init }));
  }

  // Lost while the program runs: the next frames come through the CPU on a fresh canvas, which has
  // the keyboard focus and ends the program at a tap; the next run is on the GPU again.
  await t.test('a WebGL context lost while the program runs', () =>
    withPage('pulsetunnel', { watch: [200], holdAfter: 190, preserveDrawingBuffer: true }, async (page) => {
      await waitForState(page, 'state.held');
      await hook(page, () => {
        window.lost = new Promise((resolve) => document.getElementById('picture').addEventListener('webglcontextlost', resolve));
        document.getElementById('picture').getContext('webgl2').getExtension('WEBGL_lose_context').loseContext();
        return window.lost;
      });
      await hook(page, () => { tunnelTest.release(); tunnelTest.holdAfter(200); });
      let state = await waitForState(page, 'state.held && state.frames === 200');
      assert.equal(state.presentation, '2d');
      assert.equal(await hook(page, () => document.activeElement.id), 'picture');
      assert.equal((await hook(page, () => tunnelTest.crcs()))[200], referenceCrcs('pulsetunnel')[200]);
      assert.equal(pixelsUnlikeReference(await pixels(page), 'pulsetunnel', 200), 0, 'canvas pixels unlike the reference frame');

      await page.click('#picture');
      await hook(page, () => tunnelTest.release());
      await waitForState(page, '!state.running');
      await hook(page, () => tunnelTest.holdAfter(33));
      await page.click('#text');
      state = await waitForState(page, 'state.held && state.frames === 33');
      assert.equal(state.presentation, 'webgl2');
      assert.equal(pixelsUnlikeReference(await pixels(page), 'pulsetunnel', 33), 0, 'canvas pixels unlike the reference frame');
    }, { init: onAGpu }));
});

// Where WebGL runs on the CPU, a WebGL frame costs the browser far more than putImageData of the
// RGBA picture (docs/web.md): the page looks at the renderer's name and keeps WebGL for a GPU. This
// Chromium runs WebGL on SwiftShader; the other names are stubbed, as browsers report them.
test('WebGL where it runs on a GPU; on a software renderer, or told so, the RGBA picture', async (t) => {
  // The case, the name from WEBGL_debug_renderer_info (null: no such extension) and RENDERER
  // (undefined: the browser's own), and the presentation.
  const cases = [
    ['this Chromium, SwiftShader', undefined, undefined, '2d'],
    ['Mesa llvmpipe', 'llvmpipe (LLVM 15.0.6, 256 bits)', undefined, '2d'],
    ['Mesa softpipe', 'softpipe', undefined, '2d'],
    ['Windows WARP through ANGLE', 'ANGLE (Microsoft, Microsoft Basic Render Driver (0x0000008C) Direct3D11 vs_5_0 ps_5_0, D3D11)', undefined, '2d'],
    ['Windows GDI', 'GDI Generic', undefined, '2d'],
    ['Apple Software Renderer', 'Apple Software Renderer', undefined, '2d'],
    ['llvmpipe in RENDERER, no debug extension (Firefox)', null, 'llvmpipe, or similar', '2d'],
    ['NVIDIA through ANGLE', 'ANGLE (NVIDIA, NVIDIA GeForce RTX 3060 (0x00002503) Direct3D11 vs_5_0 ps_5_0, D3D11)', undefined, 'webgl2'],
    ['Intel with Mesa', 'ANGLE (Intel, Mesa Intel(R) UHD Graphics 620 (KBL GT2), OpenGL 4.6)', undefined, 'webgl2'],
    ['a phone, Mali', 'Mali-G78', undefined, 'webgl2'],
    ['a phone, Adreno', 'Adreno (TM) 650', undefined, 'webgl2'],
    ['Apple', 'Apple GPU', undefined, 'webgl2'],
    ['no name told', null, undefined, 'webgl2'],
  ];
  for (const [name, unmasked, renderer, presentation] of cases) {
    await t.test(name, () => withPage('checkertunnel', { watch: [1, 33], holdAfter: 33, preserveDrawingBuffer: true }, async (page) => {
      const state = await waitForState(page, 'state.held');
      assert.equal(state.presentation, presentation, `renderer ${state.renderer}`);
      const reference = referenceCrcs('checkertunnel');
      assert.deepEqual(await hook(page, () => tunnelTest.crcs()), { 1: reference[1], 33: reference[33] });
      assert.equal(pixelsUnlikeReference(await pixels(page), 'checkertunnel', 33), 0, 'canvas pixels unlike the reference frame');
      assert.equal(await hook(page, () => document.querySelectorAll('canvas#picture').length), 1, 'one picture');
    }, { init: unmasked === undefined && renderer === undefined ? '' : rendererNamed(unmasked, renderer) }));
  }
});

test('a keystroke ends the program after the frame in progress and takes one keystroke', () =>
  withPage('glowtunnel', { watch: [1, 2, 11], holdAfter: 10 }, async (page) => {
    const reference = referenceCrcs('glowtunnel');
    await waitForState(page, 'state.held');
    assert.equal(await hook(page, () => document.activeElement.id), 'picture', 'keyboard focus on the picture');

    // While frame 11 waits for its refresh: a shift key alone is no keystroke, x and y are two.
    await page.keyboard.press('Shift');
    assert.equal((await hook(page, () => tunnelTest.state())).keysWaiting, 0);
    await page.keyboard.press('x');
    await page.keyboard.press('y');
    assert.equal((await hook(page, () => tunnelTest.state())).keysWaiting, 2);
    await hook(page, () => tunnelTest.release());

    const state = await waitForState(page, '!state.running');
    assert.equal(state.frames, 11, 'the frame in progress is shown, and no other');
    assert.equal((await hook(page, () => tunnelTest.crcs()))[11], reference[11]);
    assert.equal(state.exitCode, 0);
    assert.equal(state.keysLeft, 1, 'one keystroke taken, one left in the buffer');
    assert.match(state.text, /^glowtunnel has ended \(exit code 0\)\.\n/);
    assert.equal(await page.locator('#text').isVisible(), true);
    assert.equal(await page.locator('#picture').isVisible(), false);
    assert.match(await page.locator('#status').textContent(), /^Glow Tunnel has ended\./);
    assert.equal(await focusRing(page, 'text'), true, 'the text screen shows the keyboard focus');
    await page.screenshot({ path: path.join(artifactDir, 'glowtunnel-ended.png') });

    // Enter on the text screen starts it afresh, with an empty keyboard buffer.
    await page.keyboard.press('Enter');
    let again = await waitForState(page, 'state.running && state.frames >= 2');
    assert.equal(again.keysWaiting, 0);
    assert.equal(await focusRing(page, 'picture'), true, 'the picture shows the keyboard focus');
    let crcs = await hook(page, () => tunnelTest.crcs());
    assert.deepEqual([crcs[1], crcs[2]], [reference[1], reference[2]]);

    // The button ends it as a keystroke does, and starts it again.
    await page.click('#run');
    await waitForState(page, '!state.running');
    await page.click('#run');
    again = await waitForState(page, 'state.running && state.frames >= 2');
    crcs = await hook(page, () => tunnelTest.crcs());
    assert.deepEqual([crcs[1], crcs[2]], [reference[1], reference[2]]);
  }));

test('a tap on the picture is a keystroke, and a tap on the text screen runs the program again', () =>
  withPage('pulsetunnel', { watch: [1, 2, 11], holdAfter: 10 }, async (page) => {
    const reference = referenceCrcs('pulsetunnel');
    await waitForState(page, 'state.held');
    assert.equal(await page.locator('#status').textContent(), 'Pulse Tunnel is running: a tap on the picture ends it.');
    assert.equal(await focusRing(page, 'picture'), false, 'no ring round the picture at first on a phone');

    // Two taps while frame 11 waits for its refresh: the frame is shown, one keystroke is taken.
    await page.tap('#picture');
    await page.tap('#picture');
    assert.equal((await hook(page, () => tunnelTest.state())).keysWaiting, 2);
    await hook(page, () => tunnelTest.release());
    const state = await waitForState(page, '!state.running');
    assert.equal(state.frames, 11, 'the frame in progress is shown, and no other');
    assert.equal((await hook(page, () => tunnelTest.crcs()))[11], reference[11]);
    assert.equal(state.exitCode, 0);
    assert.equal(state.keysLeft, 1);
    assert.match(state.text, /\nPress Enter or tap here to run it again\.\n/);
    assert.equal(await focusRing(page, 'text'), false, 'a ring after a tap');

    await page.tap('#text');
    const again = await waitForState(page, 'state.running && state.frames >= 2');
    assert.equal(again.keysWaiting, 0);
    const crcs = await hook(page, () => tunnelTest.crcs());
    assert.deepEqual([crcs[1], crcs[2]], [reference[1], reference[2]]);
  }, phone));

test('the browser keeps its own keys; every other key is a keystroke', () =>
  withPage('glowtunnel', { holdAfter: 10 }, async (page) => {
    await waitForState(page, 'state.held');
    // What became of each key, seen after the page's own listener.
    await hook(page, () => {
      window.keysSeen = [];
      window.addEventListener('keydown', (event) => keysSeen.push(event.defaultPrevented));
    });
    const press = async (key) => {
      await page.focus('#picture');
      if (typeof key === 'string') {
        await page.keyboard.press(key);
      } else {
        await page.dispatchEvent('#picture', 'keydown', key);  // what a system of that kind reports
      }
      return hook(page, () => ({ waiting: tunnelTest.state().keysWaiting, prevented: keysSeen[keysSeen.length - 1],
                                 focus: document.activeElement.id }));
    };

    for (const key of ['F5', 'F11', 'F12', 'Tab', 'Shift+Tab', 'Control+r', 'Control+Shift+I', 'Meta+q',
                       { key: 'x', ctrlKey: true, altKey: true }]) {
      const seen = await press(key);
      assert.deepEqual([seen.waiting, seen.prevented], [0, false], `${JSON.stringify(key)} is the browser's`);
      if (key === 'Tab') assert.notEqual(seen.focus, 'picture', 'Tab moves the focus on');
    }
    // Keys the browser has no use for on the picture: each a keystroke, kept from the browser,
    // except with Alt, which the browser may also want. AltGr, reported as Ctrl and Alt, types.
    const keys = [['a', true], ['Shift+A', true], ['Escape', true], ['F1', true], ['Enter', true], ['Space', true],
                  ['ArrowDown', true], ['Backspace', true], ['Alt+x', false],
                  [{ key: '@', ctrlKey: true, altKey: true, modifierAltGraph: true }, false]];
    for (const [index, [key, prevented]] of keys.entries()) {
      const seen = await press(key);
      assert.deepEqual([seen.waiting, seen.prevented], [index + 1, prevented], `${JSON.stringify(key)} is a keystroke`);
    }

    await hook(page, () => tunnelTest.release());
    const state = await waitForState(page, '!state.running');
    assert.equal(state.frames, 11, 'not reloaded, and ended after the frame in progress');
    assert.equal(state.keysLeft, keys.length - 1);
  }));

test('the address names the program to run, URL-encoded or not; any other address runs the first', async (t) => {
  const cases = [['twintunnel', 'twintunnel'], ['twin%74unnel', 'twintunnel'], ['', 'glowtunnel'],
                 ['nosuch', 'glowtunnel'], ['%zz', 'glowtunnel'], ['bandtunnel&restart', 'glowtunnel']];
  for (const [address, program] of cases) {
    await t.test(`#${address}`, () => withPage(address, { watch: [1] }, async (page) => {
      const state = await waitForState(page, 'state.running && state.frames >= 1');
      assert.equal(state.program, program);
      assert.equal((await hook(page, () => tunnelTest.crcs()))[1], referenceCrcs(program)[1]);
      assert.equal(await hook(page, () => location.hash), `#${program}`);
    }));
  }
});

test('a program\'s button ends the running one and starts its own, the tab named for it', () =>
  withPage('glowtunnel', { watch: [1, 2, 3] }, async (page) => {
    // The tab's title is the program's title, its icon the program's first frame.
    const icons = new Set();
    const tab = async (program) => {
      const icon = await hook(page, () => new Promise((resolve) => {
        const image = new Image();
        image.onload = () => {
          const canvas = document.createElement('canvas');
          canvas.width = image.naturalWidth;
          canvas.height = image.naturalHeight;
          const context = canvas.getContext('2d');
          context.drawImage(image, 0, 0);
          const rgba = new Uint32Array(context.getImageData(0, 0, canvas.width, canvas.height).data.buffer);
          resolve({ href: image.src, size: [canvas.width, canvas.height], colours: new Set(rgba).size });
        };
        image.onerror = () => resolve({ href: image.src });
        image.src = document.querySelector('link[rel=icon]').href;
      }));
      assert.equal(await page.title(), `${programFacts(program).TITLE} · tunnel`);
      assert.match(icon.href, /^data:image\/png;base64,/, `${program}'s icon`);
      assert.deepEqual(icon.size, [32, 32], `${program}'s icon`);
      assert.ok(icon.colours >= 8, `${program}'s icon has ${icon.colours} colours`);
      icons.add(icon.href);
    };
    await waitForState(page, 'state.frames >= 5');
    await tab('glowtunnel');
    for (const program of ['checkertunnel', 'pulsetunnel']) {
      await page.click(`#programs [data-program=${program}]`);
      const state = await waitForState(page, `state.program === '${program}' && state.running && state.frames >= 3`);
      const reference = referenceCrcs(program);
      const crcs = await hook(page, () => tunnelTest.crcs());
      assert.deepEqual([crcs[1], crcs[2], crcs[3]], [reference[1], reference[2], reference[3]], program);
      assert.equal(state.program, program);
      assert.equal(await hook(page, () => location.hash), `#${program}`);
      assert.equal(await hook(page, () => document.activeElement.id), 'picture');
      await tab(program);
    }
    assert.equal(icons.size, 3, 'each program its own icon');
  }));

test('one rule: a program\'s button runs it, and Run/Stop says what a click on it does from the moment it is clicked', () =>
  withPage('glowtunnel', { watch: [1, 2] }, async (page) => {
    // Clicks, and the Run/Stop button's words right after them, in the same turn of the page.
    const click = (...selectors) => page.evaluate((selectors) => selectors.map((selector) => {
      document.querySelector(selector).click();
      return document.getElementById('run').textContent;
    }), selectors);
    const button = (program) => `#programs [data-program=${program}]`;
    // Each step: the clicks, the words right after each, then the program that runs once the page
    // has settled, started afresh (null: none) or going on, and the words then.
    const steps = [
      [[button('pulsetunnel')], ['Stop'], 'pulsetunnel', 'Stop'],
      [['#run'], ['Run'], null, 'Run'],
      [[button('checkertunnel')], ['Stop'], 'checkertunnel', 'Stop'],  // after an end: runs it, and says Stop
      [[button('checkertunnel')], ['Stop'], 'checkertunnel goes on', 'Stop'],
      [['#run'], ['Run'], null, 'Run'],
      [['#run'], ['Stop'], 'checkertunnel', 'Stop'],
      [['#run', '#run'], ['Run', 'Stop'], 'checkertunnel', 'Stop'],  // Run while it ends: again, once it has
      [[button('bandtunnel'), '#run'], ['Stop', 'Run'], null, 'Run'],  // Stop while it switches: no program
    ];
    let state = await waitForState(page, 'state.running && state.frames >= 2');
    for (const [clicks, words, runs, settled] of steps) {
      const name = clicks.join(' then ');
      const before = state;
      assert.deepEqual(await click(...clicks), words, `${name}: the words right after`);
      if (runs === null) {
        state = await waitForState(page, '!state.running');
      } else if (runs.endsWith(' goes on')) {
        await page.waitForTimeout(100);
        state = await waitForState(page, `state.frames > ${before.frames} + 3`);
        assert.deepEqual([state.program, state.running, state.runs], [runs.split(' ')[0], true, before.runs], name);
      } else {
        state = await waitForState(page, `state.runs === ${before.runs + 1} && state.running && state.frames >= 2`);
        assert.equal(state.program, runs, name);
        const reference = referenceCrcs(runs);
        const crcs = await hook(page, () => tunnelTest.crcs());
        assert.deepEqual([crcs[1], crcs[2]], [reference[1], reference[2]], `${name}: ${runs} from its first frame`);
      }
      assert.equal(await page.locator('#run').textContent(), settled, `${name}: the words once settled`);
      const current = await hook(page, () => [...document.querySelectorAll('#programs [aria-current=true]')].map((b) => b.dataset.program));
      assert.deepEqual(current, [state.program], `${name}: the program's button is marked`);
    }
  }));

// The stills on the programs' buttons, as the page has painted them: RGBA, row by row, and the size.
const stills = (page) => page.waitForFunction(() => [...document.querySelectorAll('#programs canvas')].every((canvas) =>
  canvas.width * 200 === canvas.height * 320)).then(() => hook(page, () =>
  Object.fromEntries([...document.querySelectorAll('#programs button')].map((button) => {
    const canvas = button.querySelector('canvas');
    const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    return [button.dataset.program, { size: [canvas.width, canvas.height], rgba: Array.from(rgba) }];
  }))));

test('the page says what it is: a heading, a line on the programs, and each by its title, summary and a still of its frame', async (t) => {
  await t.test('the heading and the programs\' titles and summaries', () => withPage('glowtunnel', {}, async (page) => {
    await waitForState(page, 'state.running');
    const face = await hook(page, () => ({
      heading: document.querySelector('h1').textContent,
      about: document.getElementById('about').textContent,
      programs: [...document.querySelectorAll('#programs button')].map((button) =>
        [button.dataset.program, button.querySelector('.title').textContent, button.querySelector('.summary').textContent, button.disabled]),
    }));
    assert.equal(face.heading, 'tunnel');
    assert.match(face.about, /winding tunnel/);
    assert.deepEqual(face.programs, programs.map((program) => [program, programFacts(program).TITLE, programFacts(program).SUMMARY, false]));
    assert.equal(await page.title(), 'Glow Tunnel · tunnel');
  }));
  // Each program's still is its frame ICON_FRAME as the page shows it, pixel (x, y) of the still
  // the frame's (x * 320 / width, y * 200 / height), rounded down. On Playwright's clock, run on to
  // that frame in no time.
  for (const program of programs) {
    const frame = Number(programFacts(program).ICON_FRAME);
    await t.test(`${program}'s still: its frame ${frame}`, () => withPage(program, { holdAfter: frame }, async (page, context) => {
      await waitForState(page, 'state.running');
      for (let state = null; !state?.held;) {
        await context.clock.runFor(1000);
        state = await hook(page, () => tunnelTest.state());
      }
      const shown = await pixels(page);
      const { size: [width, height], rgba } = (await stills(page))[program];
      let unlike = 0;
      for (let y = 0; y < height; y++) {
        for (let x = 0; x < width; x++) {
          const still = (y * width + x) * 4;
          const pixel = (Math.floor(y * 200 / height) * 320 + Math.floor(x * 320 / width)) * 4;
          if ([0, 1, 2, 3].some((c) => rgba[still + c] !== shown[pixel + c])) unlike++;
        }
      }
      assert.equal(unlike, 0, `${unlike} of the ${width} x ${height} pixels of ${program}'s still are not its frame ${frame}'s`);
    }, { fakeClock: true }));
  }
});

test('the keys\' line only where there is a keyboard: a mouse or a touchpad, or a key pressed on a phone', async (t) => {
  const keys = (page) => hook(page, () => [getComputedStyle(document.querySelector('footer')).display !== 'none',
                                           document.getElementById('status').textContent]);
  await t.test('a desktop', () => withPage('twintunnel', {}, async (page) => {
    await waitForState(page, 'state.running');
    assert.deepEqual(await keys(page), [true, 'Twin Tunnel is running: a key or a click on the picture ends it.']);
  }, desktop));
  await t.test('a phone, and then a key on it', () => withPage('twintunnel', {}, async (page) => {
    await waitForState(page, 'state.running');
    assert.deepEqual(await keys(page), [false, 'Twin Tunnel is running: a tap on the picture ends it.']);
    await page.keyboard.press('Shift');  // a key, though no keystroke
    assert.deepEqual(await keys(page), [true, 'Twin Tunnel is running: a key or a click on the picture ends it.']);
    assert.equal((await hook(page, () => tunnelTest.state())).running, true);
  }, phone));
});

// The tab hidden and shown as the test says (Playwright keeps every page visible): the document's
// visibility answers from a flag, and each change is a visibilitychange. Every wake lock the page is
// given is kept, to see it taken and released.
const visibilityAndLocks = `{
  let visibility = 'visible';
  Object.defineProperty(Document.prototype, 'visibilityState', { get: () => visibility });
  Object.defineProperty(Document.prototype, 'hidden', { get: () => visibility === 'hidden' });
  window.setVisibility = (state) => { visibility = state; document.dispatchEvent(new Event('visibilitychange')); };
  window.locks = [];
  const request = window.WakeLock && WakeLock.prototype.request;  // in secure contexts only
  if (request) {
    WakeLock.prototype.request = async function(...args) {
      const lock = await request.apply(this, args);
      locks.push(lock);
      return lock;
    };
  }
}`;

test('the screen is kept awake while the program runs and in full screen, not while hidden', () =>
  withPage('glowtunnel', {}, async (page) => {
    // Each step, and then whether the page holds a lock and which of the locks it was given are released.
    const steps = [
      ['running', async () => {}, true, [false]],
      ['hidden', () => hook(page, () => setVisibility('hidden')), false, [true]],
      ['shown again', () => hook(page, () => setVisibility('visible')), true, [true, false]],
      ['ended by a key', () => page.keyboard.press('x'), false, [true, true]],
      ['ended, in full screen', () => page.click('#fullscreen'), true, [true, true, false]],
      ['out of full screen', () => hook(page, () => document.exitFullscreen()), false, [true, true, true]],
      ['running again', () => page.keyboard.press('Enter'), true, [true, true, true, false]],
    ];
    await waitForState(page, 'state.running');
    for (const [name, step, awake, released] of steps) {
      await step();
      await waitForState(page, `state.awake === ${awake}`);
      assert.deepEqual(await hook(page, () => locks.map((lock) => lock.released)), released, name);
    }
  }, { init: visibilityAndLocks }));

test('without the Wake Lock API, or with the lock refused, the program runs and ends as ever', async (t) => {
  const cases = [
    ['no Wake Lock API', 'delete Navigator.prototype.wakeLock'],
    ['the lock refused', `if (window.WakeLock) {
      WakeLock.prototype.request = () => Promise.reject(new DOMException('refused', 'NotAllowedError'));
    }`],
  ];
  for (const [name, init] of cases) {
    await t.test(name, () => withPage('bandtunnel', { watch: [2] }, async (page) => {
      await waitForState(page, 'state.frames >= 2');
      await page.keyboard.press('x');
      const state = await waitForState(page, '!state.running');
      assert.equal(state.awake, false);
      assert.equal(state.exitCode, 0);
      assert.equal((await hook(page, () => tunnelTest.crcs()))[2], referenceCrcs('bandtunnel')[2]);
    }, { init }));
  }
});

// Frames shown and the time, in the page.
const sample = (page) => hook(page, () => [tunnelTest.state().frames, performance.now()]);

// The pacing on the fake clock: time moves only when the test moves it (runFor fires every timer
// due on the way, at its time; fastForward jumps, firing a timer that fell due once, late, as in a
// hidden tab, a frozen page or a busy one), so every count is exact however busy this machine is.
// Within `millis` of page time, the refreshes that begin, a refresh lasting what the page says:
// a frame for each, no more and no fewer.
const refreshesIn = (millis, refreshMillis) => [Math.floor(millis / refreshMillis), Math.ceil(millis / refreshMillis)];

test('frames come once per 70.086 Hz refresh, and a stalled page carries on without catching up', () =>
  withPage('twintunnel', {}, async (page, context) => {
    await waitForState(page, 'state.running');
    const { refreshMillis } = await hook(page, () => tunnelTest.state());
    assert.equal(refreshMillis, modeRefreshMillis, 'the page paces by the mode\'s rate');
    await context.clock.runFor(200);
    const [frames0, time0] = await sample(page);
    assert.ok(refreshesIn(200, refreshMillis).includes(frames0), `${frames0} frames in the first 200 ms`);
    await context.clock.runFor(2000);
    const [frames1, time1] = await sample(page);
    assert.equal(time1 - time0, 2000);
    assert.ok(refreshesIn(2000, refreshMillis).includes(frames1 - frames0), `${frames1 - frames0} frames in 2000 ms`);

    for (const stall of [1000, 5000]) {
      const [before] = await sample(page);
      await context.clock.fastForward(stall);
      const [start] = await sample(page);
      assert.ok(start - before <= 1, `${start - before} frames for a stall of ${stall} ms`);
      await context.clock.runFor(300);
      const [end] = await sample(page);
      assert.ok(refreshesIn(300, refreshMillis).includes(end - start),
                `${end - start} frames in the 300 ms after a stall of ${stall} ms`);
    }
  }, { viewport: { width: 1000, height: 800 }, fakeClock: true }));

test('the picture is the largest sharp 4:3 box its room allows, also in fullscreen', async (t) => {
  for (const viewport of [{ width: 1200, height: 700 }, { width: 600, height: 900 }]) {
    await t.test(`in a ${viewport.width} x ${viewport.height} window`, () =>
      withPage('bandtunnel', {}, async (page) => {
        await waitForState(page, 'state.frames >= 1');
        const shape = await box(page);
        fits(shape);
        assert.equal(shape.rendering, 'pixelated');
      }, { viewport }));
  }
  await t.test('fullscreen, where a click ends the program and another runs it again', () =>
    withPage('bandtunnel', {}, async (page) => {
      await waitForState(page, 'state.frames >= 1');
      await page.click('#fullscreen');
      await page.waitForFunction(() => document.fullscreenElement !== null);
      await page.waitForTimeout(100);
      const shape = await box(page);
      assert.equal(shape.fullscreen, 'stage');
      assert.equal(shape.focus, 'picture');
      fits(shape);
      assert.equal((await hook(page, () => tunnelTest.state())).running, true);

      await page.click('#picture');
      await waitForState(page, '!state.running');
      assert.equal(await page.locator('#text').isVisible(), true);
      await page.click('#text');
      await waitForState(page, 'state.running && state.frames >= 1');
      assert.equal(await hook(page, () => document.fullscreenElement && document.fullscreenElement.id), 'stage');
    }));
  // As on a phone whose browser can put only a video in full screen.
  await t.test('no Fullscreen button where there is no full screen', () =>
    withPage('bandtunnel', {}, async (page) => {
      await waitForState(page, 'state.frames >= 1');
      assert.equal(await page.locator('#fullscreen').isVisible(), false);
    }, { ...phone, init: () => {
      Object.defineProperty(Document.prototype, 'fullscreenEnabled', { get: () => undefined });
      delete Element.prototype.requestFullscreen;
    } }));
});

test('on a phone upright and on its side and on a desktop, everything fits and is large enough', async (t) => {
  for (const [name, settings] of Object.entries({ '390x844': phone, '844x390': phoneOnItsSide, '1280x960': desktop })) {
    await t.test(name, () => withPage('twintunnel', { holdAfter: 33 }, async (page) => {
      await waitForState(page, 'state.held');
      const layout = await hook(page, () => {
        const rect = (element) => {
          const { left, top, right, bottom, width, height } = element.getBoundingClientRect();
          return { left, top, right, bottom, width, height };
        };
        return {
          page: [document.documentElement.scrollWidth, document.documentElement.scrollHeight],
          window: [innerWidth, innerHeight],
          controls: [...document.querySelectorAll('button')].filter((element) => !element.hidden)
            .map((element) => ({ id: element.id || element.dataset.program, ...rect(element) })),
          texts: ['h1', '#status', ...(matchMedia('(pointer: fine)').matches ? ['footer'] : [])]
            .map((selector) => rect(document.querySelector(selector))),
          picture: rect(document.getElementById('picture')),
        };
      });
      assert.ok(layout.page[0] <= layout.window[0] && layout.page[1] <= layout.window[1],
                `the page (${layout.page}) overflows the window (${layout.window})`);
      const inside = ({ left, top, right, bottom }) =>
        left >= 0 && top >= 0 && right <= layout.window[0] + 0.5 && bottom <= layout.window[1] + 0.5;
      for (const control of layout.controls) {
        assert.ok(inside(control), `${control.id} is off the window`);
        if (settings.hasTouch) {
          assert.ok(control.height >= 44 && control.width >= 44, `${control.id} is ${control.width} x ${control.height}`);
        }
      }
      for (const text of layout.texts) assert.ok(inside(text) && text.height > 0, 'the words are off the window');
      fits(await box(page));
      await page.screenshot({ path: path.join(artifactDir, `layout-${name}-running.png`) });

      if (settings.hasTouch) {
        await page.tap('#picture');
      } else {
        await page.keyboard.press('x');
      }
      await hook(page, () => tunnelTest.release());
      await waitForState(page, '!state.running');
      // The text screen covers the picture, readable and whole (80 x 25 where that is readable).
      const text = await textScreen(page);
      const { left, top, width, height } = layout.picture;
      assert.ok([left, top, width, height].every((value, i) => Math.abs(value - text.box[i]) <= 0.5),
                `the text screen ${text.box} is not where the picture was`);
      textScreenIsReadable(text, name);
      await page.screenshot({ path: path.join(artifactDir, `layout-${name}-ended.png`) });
    }, settings));
  }
});
