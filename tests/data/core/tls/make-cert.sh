#!/bin/sh
# Made loopback-cert.pem and loopback-key.pem once: a self-signed certificate
# for 127.0.0.1, which the tests' TLS server presents. Remake it with this.
set -eu
cd "$(dirname "$0")"
openssl req -x509 -newkey rsa:2048 -nodes -days 36500 -subj "/CN=127.0.0.1" \
  -addext "subjectAltName=IP:127.0.0.1" -keyout loopback-key.pem -out loopback-cert.pem
