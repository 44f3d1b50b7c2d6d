#!/bin/sh
# Makes the updater tests' code-signing material in OUT: a test CA, the signer the test build pins, a second
# signer of the same CA that it does not pin, and MODULE signed by each. Run by the build; nothing leaves OUT.
#   make-test-signer.sh OUT MODULE
set -e
out=$1
module=$2
mkdir -p "$out"
cd "$out"
cat > ext.cnf <<'CNF'
[signer]
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=codeSigning
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid
CNF
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 3650 -subj "/CN=Marrowins Test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl x509 -in ca.pem -outform der -out testca.der
for who in maker other; do
  openssl req -newkey rsa:2048 -nodes -keyout "$who.key" -out "$who.csr" -subj "/CN=Marrowins Test $who" 2>/dev/null
  openssl x509 -req -in "$who.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -out "$who.pem" -days 3650 \
    -extfile ext.cnf -extensions signer 2>/dev/null
  rm -f "signed-$who.dll"
  osslsigncode sign -certs "$who.pem" -key "$who.key" -h sha256 -in "$module" -out "signed-$who.dll" >/dev/null
done
# The pinned thumbprint: the SHA-1 of the maker's certificate, as C bytes.
print=$(openssl x509 -in maker.pem -noout -fingerprint -sha1 | sed 's/.*=//; s/:/ /g')
{
  echo "// Made by make-test-signer.sh: the thumbprint of the tests' maker certificate."
  printf 'const BYTE kTestMakerThumbprint[20] = {'
  for b in $print; do printf '0x%s, ' "$b"; done
  echo '};'
} > TestSigner.h.new
mv TestSigner.h.new TestSigner.h
