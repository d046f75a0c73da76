// dosbox-x.js CPUTYPE COM [NAME...]: runs COM as TACTIMO.COM in DOSBox-X
// (js-dos's WebAssembly build, from the node_modules folder beside the
// working directory's package.json) on the processor CPUTYPE, with empty
// files NAME... beside it on C:. Prints the program's standard output, then
// a line "exit code N". DOSBox-X's standard output carries its shell's lines,
// so the end of the batch file is seen there; the program's own output goes
// to a file, read back once the batch file has ended.
'use strict';
const fs = require('fs');
const path = require('path');
require(path.resolve('node_modules/emulators'));

const [cpu, com, ...names] = process.argv.slice(2);
const codes = [255, 4, 3, 2, 1, 0];
const batch = ['@echo off', 'TACTIMO.COM > TACTIMO.OUT']
  .concat(codes.map((code) => `if errorlevel ${code} goto e${code}`))
  .concat(...codes.map((code) => [`:e${code}`, `echo exit code ${code}`, 'goto done']))
  .concat([':done']);
const conf = `[cpu]\ncputype=${cpu}\n[autoexec]\nmount c .\nc:\ncall RUN.BAT\n`;
const files = [
  {path: 'TACTIMO.COM', contents: fs.readFileSync(com)},
  {path: 'RUN.BAT', contents: Buffer.from(batch.join('\r\n') + '\r\n')},
  ...names.map((name) => ({path: name, contents: new Uint8Array()})),
];

// An exception thrown inside the emulator is told in one line, not with the
// emulator's source.
process.on('uncaughtException', (error) => {
  console.error('dosbox-x.js: uncaught:', error && error.stack ? error.stack.split('\n').slice(0, 4).join(' | ').slice(0, 400) : error);
  process.exit(1);
});

const bound = setTimeout(() => {
  console.error('dosbox-x.js: the batch file did not end within 30 s');
  process.exit(1);
}, 30000);

(async () => {
  const emulators = globalThis.emulators;
  emulators.pathPrefix = path.resolve('node_modules/emulators/dist') + '/';
  const ci = await emulators.dosboxXNode([...files, {dosboxConf: conf, jsdosConf: {version: '8'}}]);
  // The shell's lines come in pieces of any size, one line cut across two
  // under load: the line is looked for in all that has come.
  let shell = '';
  const code = await new Promise((resolve) => {
    ci.events().onStdout((text) => {
      shell += text;
      const found = /exit code (\d+)\r?\n/.exec(shell);
      if (found) resolve(found[1]);
    });
  });
  process.stdout.write(Buffer.from(await ci.fsReadFile('TACTIMO.OUT')).toString('latin1'));
  console.log(`exit code ${code}`);
  clearTimeout(bound);
  await ci.exit();
  process.exit(0);
})().catch((error) => {
  console.error('dosbox-x.js:', error);
  process.exit(1);
});
