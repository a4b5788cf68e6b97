'use strict';
// Test certificates, made fresh with the openssl command line into a folder of the caller's:
// a test CA (whose certificate tests name in SSL_CERT_FILE), two self-signed certificates,
// one from the CA for 127.0.0.1 and localhost, and one from the CA for another name.
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const NAMES = ['self1', 'self2', 'public', 'wrongName'];
const LOCAL_NAMES = 'subjectAltName=IP:127.0.0.1,DNS:localhost';

function openssl(dir, args) {
  execFileSync('openssl', args, { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
}

const EC_KEY = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];

function selfSigned(dir, name) {
  openssl(dir, ['req', '-x509', ...EC_KEY, '-keyout', `${name}.key`, '-out', `${name}.pem`,
    '-days', '2', '-subj', `/CN=Ostrel fake ${name}`, '-addext', LOCAL_NAMES]);
}

function fromCA(dir, name, altNames) {
  const ext = `${name}.ext`;
  fs.writeFileSync(path.join(dir, ext),
    `${altNames}\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n`);
  openssl(dir, ['req', '-new', ...EC_KEY, '-keyout', `${name}.key`, '-out', `${name}.csr`,
    '-subj', `/CN=Ostrel fake ${name}`]);
  openssl(dir, ['x509', '-req', '-in', `${name}.csr`, '-CA', 'ca.pem', '-CAkey', 'ca.key',
    '-CAcreateserial', '-out', `${name}.pem`, '-days', '2', '-extfile', ext]);
}

// Returns { ca: path of the CA certificate, certs: { name: { key, cert } } }.
function makeCertificates(dir) {
  openssl(dir, ['req', '-x509', ...EC_KEY, '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '2',
    '-subj', '/CN=Ostrel fake test CA',
    '-addext', 'basicConstraints=critical,CA:TRUE',
    '-addext', 'keyUsage=critical,keyCertSign,cRLSign']);
  selfSigned(dir, 'self1');
  selfSigned(dir, 'self2');
  fromCA(dir, 'public', LOCAL_NAMES);
  fromCA(dir, 'wrongName', 'subjectAltName=DNS:wrong.example');
  const certs = {};
  for (const name of NAMES) {
    certs[name] = {
      key: fs.readFileSync(path.join(dir, `${name}.key`)),
      cert: fs.readFileSync(path.join(dir, `${name}.pem`)),
    };
  }
  return { ca: path.join(dir, 'ca.pem'), certs };
}

module.exports = { makeCertificates, NAMES };
