// The embed on someone else's page (another origin, as a host page would be): two run side by side,
// each its own program with its own frames; it fills any box with a sharp 4:3 picture and black
// bars; it starts when it is scrolled into view and its clock stands still while it is out of view;
// a key or a tap ends it, and with `restart` it runs again a few seconds later; it leaves the keys
// of the page around it alone.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { box, fits, inContext, launch, onAGpu, pageDir, pixelsUnlikeReference, programs, referenceCrcs, serve, setUp,
         textScreen, textScreenIsReadable, waitForState } from './browser.mjs';

const artifactDir = process.env.TUNNEL_WEB_ARTIFACTS || path.join(pageDir, '..', 'web-test');

let server;      // the page folder
let hostServer;  // the pages that embed it
let hostDir;
let browser;

before(async () => {
  fs.mkdirSync(artifactDir, { recursive: true });
  hostDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tunnel-embed-'));
  server = await serve(pageDir);
  hostServer = await serve(hostDir);
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
  await hostServer?.close();
  fs.rmSync(hostDir, { recursive: true, force: true });
});

// A host page of the given body, where `EMBED` stands for the embed's address, opened in a fresh
// context with the test hook's settings; the body gets the host page.
let hostPages = 0;
async function withHost(html, setup, body, contextOptions = {}) {
  const name = `host-${++hostPages}.html`;
  fs.writeFileSync(path.join(hostDir, name),
                   `<!doctype html><html><head><link rel="icon" href="data:,"></head><body style="margin: 0">${html.replaceAll('EMBED', `${server.url}embed.html`)}</body></html>`);
  await inContext(browser, [server.url, hostServer.url], contextOptions, async (context) => {
    await setUp(context, setup);
    const page = await context.newPage();
    await page.goto(hostServer.url + name);
    await body(page, context);
  });
}

// The frame of the iframe with this id.
const embed = async (page, id) => (await page.locator(`#${id}`).elementHandle()).contentFrame();
const hook = (frame, expression, arg) => frame.evaluate(expression, arg);

test('two embeds on one page run side by side, each its own program, and leave the page its keys; the one allowed keeps the screen on', () =>
  withHost(`<input id="typing" autofocus>
            <iframe id="a" src="EMBED#bandtunnel" width="400" height="300" allow="screen-wake-lock"></iframe>
            <iframe id="b" src="EMBED#glowtunnel" width="480" height="200"></iframe>`,
  { watch: [1, 2, 33], holdAfter: 33, preserveDrawingBuffer: true }, async (page) => {
    for (const [id, program] of [['a', 'bandtunnel'], ['b', 'glowtunnel']]) {
      const frame = await embed(page, id);
      const state = await waitForState(frame, 'state.held');
      assert.equal(state.program, program);
      assert.equal(state.presentation, 'webgl2');
      const reference = referenceCrcs(program);
      assert.deepEqual(await hook(frame, () => tunnelTest.crcs()), { 1: reference[1], 2: reference[2], 33: reference[33] }, program);
      assert.equal(pixelsUnlikeReference(await hook(frame, () => tunnelTest.pixels()), program, 33), 0, `${program}'s canvas`);
    }
    // The programs started on their own; the keys still go to the page's own field.
    await page.keyboard.type('abc');
    assert.equal(await page.evaluate(() => document.activeElement.id + ' ' + document.activeElement.value), 'typing abc');
    for (const id of ['a', 'b']) assert.equal((await hook(await embed(page, id), () => tunnelTest.state())).keysWaiting, 0);
    // The wake lock where the host page allows it; elsewhere not asked for (asking would log an error).
    await waitForState(await embed(page, 'a'), 'state.awake');
    assert.equal((await hook(await embed(page, 'b'), () => tunnelTest.state())).awake, false);
  }, { init: onAGpu }));

test('an embed fills any box with the largest sharp 4:3 picture, black bars around it', () => {
  const sizes = [[1, 1], [41, 7], [200, 600], [1600, 300], [4000, 3000]];
  return withHost(sizes.map(([width, height], i) =>
    `<iframe id="e${i}" src="EMBED#twintunnel" width="${width}" height="${height}" style="position: absolute; top: 0; left: 0; border: 0"></iframe>`).join(''),
  {}, async (page) => {
    for (const [i, [width, height]] of sizes.entries()) {
      const frame = await embed(page, `e${i}`);
      await waitForState(frame, 'state.frames >= 1');
      const shape = await box(frame);
      assert.deepEqual(shape.stage, [width, height], `the ${width} x ${height} box is the picture's room`);
      fits(shape);
      assert.equal(shape.rendering, 'pixelated');
      assert.equal(await hook(frame, () => getComputedStyle(document.getElementById('stage')).backgroundColor), 'rgb(0, 0, 0)');
    }
  });
});

test('an embed starts when it is scrolled into view, and its clock stands still and the screen may sleep while it is out of view', () =>
  withHost(`<div style="height: 200vh"></div><iframe id="a" src="EMBED#checkertunnel" width="400" height="300" allow="screen-wake-lock"></iframe>
            <div style="height: 200vh"></div>`, {}, async (page) => {
    const frame = await embed(page, 'a');
    // Loaded and told it is out of view: nothing runs.
    let state = await waitForState(frame, 'state.ready && state.paused');
    assert.deepEqual([state.program, state.running, state.frames], [null, false, 0]);

    await page.locator('#a').scrollIntoViewIfNeeded();
    state = await waitForState(frame, '!state.paused && state.frames >= 10 && state.awake');
    assert.equal(state.program, 'checkertunnel');

    await page.evaluate(() => scrollTo(0, 0));
    state = await waitForState(frame, 'state.paused && state.held && !state.awake');
    const frames = state.frames;
    await hook(frame, (frames) => tunnelTest.watch([frames + 1, frames + 2]), frames);

    // Back in view, it goes on from the frame where it stopped.
    await page.locator('#a').scrollIntoViewIfNeeded();
    state = await waitForState(frame, `state.frames >= ${frames + 2} && state.awake`);
    const reference = referenceCrcs('checkertunnel');
    assert.deepEqual(await hook(frame, () => tunnelTest.crcs()),
                     { [frames + 1]: reference[frames + 1], [frames + 2]: reference[frames + 2] });
  }));

// Every console.warn of a frame, kept in it.
const keepWarnings = `{
  window.warnings = [];
  const warn = console.warn;
  console.warn = (...args) => { warnings.push(args.join(' ')); warn.apply(console, args); };
}`;

test('the embed\'s address: a program, URL-encoded or not, or none for glowtunnel; a name that is none says so and runs nothing', () => {
  // The address after embed.html, then the program that runs (null: none), the restart's seconds,
  // and the warnings.
  const cases = [
    ['', 'glowtunnel', 0, []],
    ['#band%74unnel', 'bandtunnel', 0, []],
    ['#twintunnel&restart=0', 'twintunnel', 1, []],
    ['#twintunnel&restart=99999', 'twintunnel', 0, ['embed.html: "restart=99999" is no option, left out (restart, or restart=S for 1 to 3600 s)']],
    ['#pulsetunnel&restrat&&restart=7', 'pulsetunnel', 7, ['embed.html: "restrat" is no option, left out (restart, or restart=S for 1 to 3600 s)']],
    ['#nosuch&restart', null, 0, ['embed.html: no program "nosuch"']],
    ['#%zz', null, 0, ['embed.html: no program "%zz"']],
    // What the user wrote, decoded (the browser encodes what is not ASCII), and as text.
    ['#glöwtunnel', null, 0, ['embed.html: no program "glöwtunnel"']],
    ['#gl%C3%B6wtunnel', null, 0, ['embed.html: no program "glöwtunnel"']],
    ['#%3Cb%3Eglow%3C/b%3E%0Atunnel', null, 0, ['embed.html: no program "<b>glow</b>\ufffdtunnel"']],
    ['#twintunnel&r%C3%A9start', 'twintunnel', 0, ['embed.html: "réstart" is no option, left out (restart, or restart=S for 1 to 3600 s)']],
  ];
  return withHost(cases.map(([address], i) => `<iframe id="e${i}" src="EMBED${address}" width="320" height="240"></iframe>`).join(''),
  { watch: [1] }, async (page) => {
    for (const [i, [address, program, restart, warnings]] of cases.entries()) {
      const frame = await embed(page, `e${i}`);
      if (program) {
        const state = await waitForState(frame, 'state.running && state.frames >= 1');
        assert.equal(state.program, program, address);
        assert.equal((await hook(frame, () => tunnelTest.crcs()))[1], referenceCrcs(program)[1], address);
        await frame.click('#picture');
        const ended = (await waitForState(frame, '!state.running')).text;
        if (restart) {
          assert.match(ended, new RegExp(`\\nIt runs again in ${restart} seconds?; Enter or a tap runs it now\\.\\n`), address);
        } else {
          assert.match(ended, /\nPress Enter or tap here to run it again\.\n/, address);
        }
      } else {
        const state = await waitForState(frame, 'state.ready && state.text !== null');
        assert.deepEqual([state.program, state.running, state.frames], [null, false, 0], address);
        assert.equal(state.text, `${warnings[0]}. The programs:\n${programs.join(' ')}\n`, address);
        // A tap or Enter runs nothing.
        await frame.click('#text');
        await frame.press('#text', 'Enter');
        assert.equal((await hook(frame, () => tunnelTest.state())).running, false, address);
      }
      assert.deepEqual(await hook(frame, () => warnings), warnings, address);
    }
  }, { init: keepWarnings });
});

test('a tap or a key ends an embedded program; with restart it runs again a few seconds later', () =>
  withHost(`<iframe id="a" src="EMBED#pulsetunnel" width="400" height="300"></iframe>
            <iframe id="b" src="EMBED#bandtunnel&restart=3" width="400" height="300"></iframe>`,
  { watch: [1, 2] }, async (page, context) => {
    const [a, b] = [await embed(page, 'a'), await embed(page, 'b')];
    await context.clock.runFor(500);
    for (const frame of [a, b]) await waitForState(frame, 'state.running && state.frames >= 30');

    await a.tap('#picture');
    await b.focus('#picture');
    await page.keyboard.press('x');
    await context.clock.runFor(100);
    for (const frame of [a, b]) assert.equal((await waitForState(frame, '!state.running')).exitCode, 0);
    assert.match((await hook(a, () => tunnelTest.state())).text, /\nPress Enter or tap here to run it again\.\n/);
    assert.match((await hook(b, () => tunnelTest.state())).text, /\nIt runs again in 3 seconds; Enter or a tap runs it now\.\n/);

    await context.clock.runFor(2800);
    assert.equal((await hook(b, () => tunnelTest.state())).running, false, 'not yet');
    await context.clock.runFor(300);
    const state = await waitForState(b, 'state.running');
    await context.clock.runFor(100);
    const reference = referenceCrcs('bandtunnel');
    assert.deepEqual(await hook(b, () => tunnelTest.crcs()), { 1: reference[1], 2: reference[2] }, 'from its first frame');
    assert.equal(state.keysWaiting, 0);
    assert.equal((await hook(a, () => tunnelTest.state())).running, false, 'without restart it stays ended');
  }, { fakeClock: true, hasTouch: true }));

test('the text an embed leaves behind is readable in a small box and in a large one', () => {
  // The box, and the address: a program, ended by a click, or a name that is none.
  const cases = [[300, 300, '#twintunnel&restart'], [300, 300, '#nosuch'], [480, 360, '#bandtunnel'], [1920, 1080, '#twintunnel&restart']];
  return withHost(cases.map(([width, height, address], i) =>
    `<iframe id="e${i}" src="EMBED${address}" width="${width}" height="${height}" style="display: block; border: 0"></iframe>`).join(''),
  {}, async (page) => {
    for (const [i, [width, height, address]] of cases.entries()) {
      const where = `${width} x ${height}, ${address}`;
      const frame = await embed(page, `e${i}`);
      await page.locator(`#e${i}`).scrollIntoViewIfNeeded();
      if (address === '#nosuch') {
        await waitForState(frame, 'state.ready && state.text !== null');
      } else {
        await waitForState(frame, 'state.running && state.frames >= 1');
        await frame.click('#picture');
        await waitForState(frame, '!state.running');
      }
      textScreenIsReadable(await textScreen(frame), where);
      await page.locator(`#e${i}`).screenshot({ path: path.join(artifactDir, `embed-${width}x${height}-${address.slice(1).replace(/&.*/, '')}-text.png`) });
    }
  }, { viewport: { width: 1920, height: 1080 } });
});
