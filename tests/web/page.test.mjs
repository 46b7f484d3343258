// The page in headless Chromium, served as any static server would: each program's frames are its
// own, keys end it as on the PC, it can be started again and switched, it is paced by the
// 70.086 Hz refresh and does not race to catch up after a freeze, and it looks right.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { launch, openProgram, pageDir, referenceCrcs, referenceDir, serve, waitForState } from './browser.mjs';
import { readIndexedPng } from './png.mjs';

const programs = ['glowtunnel', 'pulsetunnel', 'twintunnel', 'checkertunnel', 'bandtunnel'];
const refreshMillis = 800 * 449 / 25175;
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

// A fresh browser context per case; the page's errors and every request it makes are kept.
async function withPage(program, options, body, viewport = { width: 1000, height: 800 }) {
  const context = await browser.newContext({ viewport });
  const errors = [];
  const foreign = [];
  context.on('request', (request) => {
    if (!request.url().startsWith(server.url) && !request.url().startsWith('data:')) foreign.push(request.url());
  });
  try {
    const page = await openProgram(context, server.url, program, options);
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
    await body(page, context);
    assert.deepEqual(errors, [], 'errors on the page');
    assert.deepEqual(foreign, [], 'requests beyond the local server');
  } finally {
    await context.close();
  }
}

const hook = (page, expression) => page.evaluate(expression);

test('the page folder is index.html, one script and the wasm, within 150 KB', () => {
  const files = fs.readdirSync(pageDir).sort();
  assert.deepEqual(files, ['index.html', 'tunnel.js', 'tunnel.wasm']);
  const bytes = files.reduce((sum, file) => sum + fs.statSync(path.join(pageDir, file)).size, 0);
  assert.ok(bytes <= 150 * 1000, `the page folder weighs ${bytes} bytes`);
});

test('each program shows its own frames, through its own palette', async (t) => {
  for (const program of programs) {
    await t.test(program, () => withPage(program, { watch: [1, 2, 33, 34, 100], holdAfter: 33 }, async (page) => {
      const reference = referenceCrcs(program);
      let state = await waitForState(page, 'state.held');
      assert.equal(state.program, program);
      assert.equal(state.frames, 33);
      const held = await hook(page, () => ({ crcs: tunnelTest.crcs(), screen: tunnelTest.crc() }));
      for (const frame of [1, 2, 33]) assert.equal(held.crcs[frame], reference[frame], `frame ${frame}`);
      assert.equal(held.screen, reference[33], 'the screen page while held');

      // The canvas's own pixels (not as the browser scales them) are the reference frame's colour
      // indices through the reference palette, widened from 6 bits as (c << 2) | (c >> 4).
      const png = readIndexedPng(path.join(referenceDir, `${program}-frame0033.png`));
      const pixels = Buffer.from(await hook(page, () => {
        const canvas = document.getElementById('picture');
        return Array.from(canvas.getContext('2d').getImageData(0, 0, 320, 200).data);
      }));
      let wrong = 0;
      for (let i = 0; i < 320 * 200; i++) {
        const c = png.indices[i] * 3;
        if (pixels[i * 4] !== png.palette[c] || pixels[i * 4 + 1] !== png.palette[c + 1] ||
            pixels[i * 4 + 2] !== png.palette[c + 2] || pixels[i * 4 + 3] !== 255) wrong++;
      }
      assert.equal(wrong, 0, 'canvas pixels unlike the reference frame');
      await page.screenshot({ path: path.join(artifactDir, `${program}-frame0033.png`) });

      await hook(page, () => tunnelTest.release());
      state = await waitForState(page, 'state.frames >= 100');
      const crcs = await hook(page, () => tunnelTest.crcs());
      for (const frame of [34, 100]) assert.equal(crcs[frame], reference[frame], `frame ${frame}`);
      assert.equal(state.running, true);
    }));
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
    assert.match(await page.locator('#status').textContent(), /glowtunnel has ended/);
    await page.screenshot({ path: path.join(artifactDir, 'glowtunnel-ended.png') });

    // Enter on the text screen starts it afresh, with an empty keyboard buffer.
    await page.keyboard.press('Enter');
    let again = await waitForState(page, 'state.running && state.frames >= 2');
    assert.equal(again.keysWaiting, 0);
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

test('choosing another program ends the running one and starts the chosen one', () =>
  withPage('glowtunnel', { watch: [1, 2, 3] }, async (page) => {
    await waitForState(page, 'state.frames >= 5');
    for (const program of ['checkertunnel', 'pulsetunnel']) {
      await page.selectOption('#program', program);
      const state = await waitForState(page, `state.program === '${program}' && state.running && state.frames >= 3`);
      const reference = referenceCrcs(program);
      const crcs = await hook(page, () => tunnelTest.crcs());
      assert.deepEqual([crcs[1], crcs[2], crcs[3]], [reference[1], reference[2], reference[3]], program);
      assert.equal(state.program, program);
      assert.equal(await hook(page, () => location.hash), `#${program}`);
      assert.equal(await hook(page, () => document.activeElement.id), 'picture');
    }
  }));

// Frames shown and the time, in the page.
const sample = (page) => hook(page, () => [tunnelTest.state().frames, performance.now()]);

test('frames come once per 70.086 Hz refresh, and a stalled page carries on without catching up', () =>
  withPage('twintunnel', {}, async (page, context) => {
    await waitForState(page, 'state.frames >= 10');
    const [frames0, time0] = await sample(page);
    await page.waitForTimeout(2000);
    const [frames1, time1] = await sample(page);
    const refreshes = (time1 - time0) / refreshMillis;
    // Never more than one frame per refresh; fewer only if this machine is very busy.
    assert.ok(frames1 - frames0 <= Math.ceil(refreshes) + 1, `${frames1 - frames0} frames in ${refreshes} refreshes`);
    assert.ok(frames1 - frames0 >= refreshes / 2, `${frames1 - frames0} frames in ${refreshes} refreshes`);

    // A hidden tab's timers fire late; headless Chromium never hides a page, so the script is held
    // in the debugger instead, and the page's thread is kept busy.
    const cdp = await context.newCDPSession(page);
    await cdp.send('Debugger.enable');
    const stalls = {
      'timers held back': async () => {
        await cdp.send('Debugger.pause');
        await new Promise((resolve) => setTimeout(resolve, 1000));
        await cdp.send('Debugger.resume');
      },
      'a busy page': () => hook(page, () => { const end = performance.now() + 1000; while (performance.now() < end); }),
    };
    for (const [name, stall] of Object.entries(stalls)) {
      const [before] = await sample(page);
      await stall();
      const [start, startTime] = await sample(page);
      assert.ok(start - before <= 3, `${name}: ${start - before} frames during the stall`);
      await page.waitForTimeout(300);
      const [end, endTime] = await sample(page);
      const due = (endTime - startTime) / refreshMillis;
      assert.ok(end - start <= Math.ceil(due) + 1, `${name}: ${end - start} frames in ${due} refreshes after it`);
      assert.ok(end - start >= 1, `${name}: the program carries on`);
    }
  }));

test('the picture is the largest sharp 4:3 box its room allows, also in fullscreen', async (t) => {
  const box = (page) => hook(page, () => {
    const picture = document.getElementById('picture').getBoundingClientRect();
    const stage = document.getElementById('stage').getBoundingClientRect();
    return {
      picture: [picture.width, picture.height], stage: [stage.width, stage.height],
      rendering: getComputedStyle(document.getElementById('picture')).imageRendering,
      fullscreen: document.fullscreenElement && document.fullscreenElement.id,
      focus: document.activeElement.id,
    };
  });
  const fits = ({ picture: [width, height], stage: [roomWidth, roomHeight] }) => {
    assert.ok(Math.abs(width * 3 - height * 4) <= 4, `picture ${width} x ${height} is not 4:3`);
    assert.ok(width <= roomWidth + 0.5 && height <= roomHeight + 0.5, 'the picture overflows its room');
    assert.ok(Math.abs(width - roomWidth) <= 1 || Math.abs(height - roomHeight) <= 1, 'the picture leaves room unused');
  };
  for (const viewport of [{ width: 1200, height: 700 }, { width: 600, height: 900 }]) {
    await t.test(`in a ${viewport.width} x ${viewport.height} window`, () =>
      withPage('bandtunnel', {}, async (page) => {
        await waitForState(page, 'state.frames >= 1');
        const shape = await box(page);
        fits(shape);
        assert.equal(shape.rendering, 'pixelated');
      }, viewport));
  }
  await t.test('fullscreen', () => withPage('bandtunnel', {}, async (page) => {
    await waitForState(page, 'state.frames >= 1');
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement !== null);
    await page.waitForTimeout(100);
    const shape = await box(page);
    assert.equal(shape.fullscreen, 'stage');
    assert.equal(shape.focus, 'picture');
    fits(shape);
    assert.equal((await hook(page, () => tunnelTest.state())).running, true);
  }));
});
