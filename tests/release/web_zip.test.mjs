// The web zip as a user puts it on a static host: the unpacked zip served as its README.txt says,
// by Python's http.server from the folder that holds tunnel/, so that the page is the site's
// /tunnel/ (as the README's embed line has it). The page runs each program's own frames from
// there, and after one visit the page and the embed run with the network off.
// TUNNEL_WEB_ZIP_DIR is the unpacked zip; TUNNEL_PAGE_DIR the web build's page folder, beside which
// browser.mjs finds the list of programs.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { after, before, test } from 'node:test';
import { hasReference, inContext, launch, openProgram, programs, referenceCrcs, waitForState } from '../web/browser.mjs';

const unpacked = process.env.TUNNEL_WEB_ZIP_DIR;

let server;
let browser;
let url;
let site;

// README.txt's command, on a free port: `python3 -m http.server 8000 --bind 127.0.0.1`.
async function httpServer(dir) {
  const child = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1'],
                      { cwd: dir, stdio: ['ignore', 'pipe', 'ignore'] });
  let said = '';
  child.stdout.setEncoding('utf8');
  while (!/port (\d+)/.test(said)) {
    const [chunk] = await Promise.race([once(child.stdout, 'data'),
                                        once(child, 'exit').then(() => { throw new Error('http.server ended'); })]);
    said += chunk;
  }
  return { child, url: `http://127.0.0.1:${said.match(/port (\d+)/)[1]}/` };
}

before(async () => {
  assert.ok(unpacked, 'TUNNEL_WEB_ZIP_DIR names no folder');
  server = await httpServer(unpacked);
  url = server.url;
  site = `${url}tunnel/`;
  browser = await launch();
});

after(async () => {
  await browser?.close();
  server?.child.kill();
});

async function runsItsFrames(page, program) {
  await waitForState(page, 'state.running && state.frames >= 3');
  const reference = referenceCrcs(program);
  assert.deepEqual(await page.evaluate(() => tunnelTest.crcs()), { 1: reference[1], 2: reference[2], 3: reference[3] }, program);
}

test('from the unpacked zip, each program runs its own frames on the page under /tunnel/', async (t) => {
  for (const program of programs) {
    if (!hasReference(program)) {
      t.test(program, { skip: `no reference frames of ${program}` });
      continue;
    }
    await t.test(program, () => inContext(browser, [url], {}, async (context) => {
      const page = await openProgram(context, site, program, { watch: [1, 2, 3] }, 'index.html');
      await runsItsFrames(page, program);
    }));
  }
});

test('after one visit, the page and the embed from the unpacked zip run with the network off', () =>
  inContext(browser, [url], {}, async (context) => {
    const page = await openProgram(context, site, 'glowtunnel', { watch: [1, 2, 3] }, 'index.html');
    await runsItsFrames(page, 'glowtunnel');
    await page.evaluate(() => navigator.serviceWorker.ready);
    await context.setOffline(true);
    await page.reload();
    await runsItsFrames(page, 'glowtunnel');
    assert.equal(await page.evaluate(() => navigator.serviceWorker.controller !== null), true, 'the service worker answers');
    const embed = await context.newPage();
    await embed.goto(`${site}embed.html#bandtunnel`);
    await runsItsFrames(embed, 'bandtunnel');
  }));
