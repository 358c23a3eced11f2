#!/usr/bin/env bash
# Writes the test PKI into OUTDIR (a folder of the build tree): certificate authorities, TLS server
# certificates, ICP-Brasil-like client certificates and a SoftHSM2 token. README.md lists the files.
# Run again with the same script it does nothing; a changed script writes everything anew.
set -euo pipefail
out=${1:?usage: make-testpki.sh OUTDIR}
here=$(cd "$(dirname "$0")" && pwd)
stamp=$(sha256sum "$here/make-testpki.sh" | cut -d' ' -f1)
if [ -f "$out/.stamp" ] && [ "$(cat "$out/.stamp")" = "$stamp" ]; then exit 0; fi

module=""
for m in /usr/lib/softhsm/libsofthsm2.so /usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so /usr/lib/*/softhsm/libsofthsm2.so; do
  [ -f "$m" ] && { module=$m; break; }
done
[ -n "$module" ] || { echo "libsofthsm2.so not found (package softhsm2)" >&2; exit 1; }
for t in openssl softhsm2-util pkcs11-tool; do
  command -v "$t" >/dev/null || { echo "$t not found" >&2; exit 1; }
done

rm -rf "$out"; mkdir -p "$out"; out=$(cd "$out" && pwd)
work="$out/.work"; mkdir -p "$work"
export OPENSSL_CONF=/dev/null

# One openssl ca set-up per issuer, so serials and the index stay apart.
ca_setup() {  # name
  local d="$work/$1"; mkdir -p "$d/newcerts"; : >"$d/index.txt"
  openssl rand -hex 8 >"$d/serial"
  cat >"$d/ca.cnf" <<EOF
[ca]
default_ca = d
[d]
dir = $d
database = \$dir/index.txt
new_certs_dir = \$dir/newcerts
serial = \$dir/serial
default_md = sha256
policy = any
unique_subject = no
preserve = yes
utf8 = yes
string_mask = utf8only
copy_extensions = none
email_in_dn = no
[any]
countryName = optional
stateOrProvinceName = optional
localityName = optional
organizationName = optional
organizationalUnitName = optional
commonName = supplied
EOF
}

key() { openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1" 2>/dev/null; }

root() {  # name CN
  openssl req -x509 -new -utf8 -key "$out/$1.key" -subj "/C=BR/O=Mavo Testes/CN=$2" -days 7300 -sha256 \
    -addext "basicConstraints=critical,CA:true" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -addext "subjectKeyIdentifier=hash" -out "$out/$1.pem"
  ca_setup "$1"
}

# sign ISSUER NAME SUBJECT EXTSECTION [dates...]: key NAME.key, certificate NAME.pem. By default
# valid from 2022 (the stand-ins judge a signing certificate on the fixed clocks of the tests, which
# lie before the day this runs) for ten years from now.
sign() {
  local issuer=$1 name=$2 subj=$3 ext=$4; shift 4
  local dates=(-startdate 20220101000000Z -days 3650); [ $# -gt 0 ] && dates=("$@")
  openssl req -new -utf8 -key "$out/$name.key" -subj "$subj" -out "$work/$name.csr"
  openssl ca -batch -notext -config "$work/$issuer/ca.cnf" -cert "$out/$issuer.pem" -keyfile "$out/$issuer.key" \
    -extfile "$work/ext.cnf" -extensions "$ext" "${dates[@]}" -in "$work/$name.csr" -out "$out/$name.pem" 2>/dev/null
}

# The ICP-Brasil otherNames: [0] holding an OCTET STRING of ASCII digits.
otn() { echo "otherName.$1 = $2;FORMAT:ASCII,OCTETSTRING:$3"; }
# birth date (8), CPF (11), NIS (11), RG (15), issuer and state (6)
person="01011980""12345678909""00000000000""000000001234567""SSP-SP"
{
  cat <<'EOF'
[issuing]
basicConstraints = critical,CA:true,pathlen:0
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[server]
basicConstraints = CA:false
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost,IP:127.0.0.1,IP:127.0.0.2
[server_other]
basicConstraints = CA:false
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:outro-host.invalid
EOF
  # company name:CNPJ certificates: responsible person (.3.4), name (.2), CNPJ (.3), INSS (.7)
  for c in client:11222333000181 branch:11222333000262 other:11444777000161 accents:33544005000134; do
    n=${c%%:*}; cnpj=${c#*:}
    echo "[c_$n]"
    echo "basicConstraints = CA:false"
    echo "keyUsage = critical,digitalSignature,nonRepudiation,keyEncipherment"
    echo "extendedKeyUsage = clientAuth,emailProtection"
    echo "subjectAltName = @san_$n"
    echo "[san_$n]"
    otn 1 2.16.76.1.3.4 "${person}"
    otn 2 2.16.76.1.3.2 "FULANO RESPONSAVEL"
    otn 3 2.16.76.1.3.3 "$cnpj"
    otn 4 2.16.76.1.3.7 "000000000000"
  done
  cat <<'EOF'
[c_ecpf]
basicConstraints = CA:false
keyUsage = critical,digitalSignature,nonRepudiation,keyEncipherment
extendedKeyUsage = clientAuth,emailProtection
subjectAltName = @san_ecpf
[san_ecpf]
EOF
  otn 1 2.16.76.1.3.1 "${person}"
  otn 2 2.16.76.1.3.6 "000000000000"
  otn 3 2.16.76.1.3.5 "0000000000000000000"
} >"$work/ext.cnf"

# Keys first, in parallel; certificates of one holder in several forms share its key.
for k in ca other-root issuing-ca server client client-branch client-other client-accents client-ecpf; do
  key "$out/$k.key" &
done
wait
for k in server-expired server-otherhost server-untrusted; do cp "$out/server.key" "$out/$k.key"; done
for k in client-nocnpj client-expired client-2030 client-untrusted; do cp "$out/client.key" "$out/$k.key"; done

root ca "Mavo Teste Raiz"
root other-root "Outra Raiz Teste"
sign ca issuing-ca "/C=BR/O=ICP-Brasil/OU=Mavo Testes/CN=AC Mavo Teste RFB v5" issuing -days 7000
ca_setup issuing-ca
cat "$out/issuing-ca.pem" "$out/ca.pem" >"$out/client-cas.pem"

sign ca server "/C=BR/O=Mavo Testes/CN=localhost" server
sign ca server-expired "/C=BR/O=Mavo Testes/CN=localhost" server -startdate 20200101000000Z -enddate 20210101000000Z
sign ca server-otherhost "/C=BR/O=Mavo Testes/CN=outro-host.invalid" server_other
sign other-root server-untrusted "/C=BR/O=Outra/CN=localhost" server

subj() { echo "/C=BR/O=ICP-Brasil/ST=SP/L=SAO PAULO/OU=Secretaria da Receita Federal do Brasil - RFB/OU=RFB e-CNPJ A1/CN=$1"; }
sign issuing-ca client "$(subj 'MAVO COMERCIO TESTE LTDA:11222333000181')" c_client
sign issuing-ca client-nocnpj "$(subj 'MAVO COMERCIO TESTE LTDA')" c_client
sign issuing-ca client-branch "$(subj 'MAVO COMERCIO TESTE LTDA FILIAL:11222333000262')" c_branch
sign issuing-ca client-other "$(subj 'OUTRA EMPRESA TESTE SA:11444777000161')" c_other
sign issuing-ca client-accents "$(subj 'PADARIA SÃO JOÃO LTDA:33544005000134')" c_accents
sign issuing-ca client-ecpf "/C=BR/O=ICP-Brasil/OU=RFB e-CPF A1/CN=JOSE DA SILVA" c_ecpf
sign issuing-ca client-expired "$(subj 'MAVO COMERCIO TESTE LTDA:11222333000181')" c_client \
  -startdate 20200101000000Z -enddate 20210101000000Z
sign issuing-ca client-2030 "$(subj 'MAVO COMERCIO TESTE LTDA:11222333000181')" c_client \
  -startdate 20240101000000Z -enddate 300101000000Z
sign other-root client-untrusted "$(subj 'MAVO COMERCIO TESTE LTDA:11222333000181')" c_client

p12() {  # name password [file]
  openssl pkcs12 -export -inkey "$out/$1.key" -in "$out/$1.pem" -certfile "$out/client-cas.pem" \
    -name "$1" -passout "pass:$2" -out "$out/${3:-$1}.p12"
}
for n in client client-nocnpj client-branch client-other client-accents client-ecpf client-expired client-2030; do
  p12 "$n" 1234
done
openssl pkcs12 -export -inkey "$out/client-untrusted.key" -in "$out/client-untrusted.pem" -name client-untrusted \
  -passout pass:1234 -out "$out/client-untrusted.p12"
p12 client outrasenha client-otherpass
printf 'isto nao e um arquivo PKCS#12\n' >"$out/not-pkcs12.p12"

# SoftHSM2 token: two certificates with their keys, one certificate alone.
mkdir -p "$out/softhsm/tokens"
printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' "$out/softhsm/tokens" \
  >"$out/softhsm/softhsm2.conf"
export SOFTHSM2_CONF="$out/softhsm/softhsm2.conf"
label="MAVO-TESTE"
softhsm2-util --init-token --free --label "$label" --so-pin 12345678 --pin 1234 >/dev/null
token_obj() {  # name id with-key
  if [ "$3" = 1 ]; then
    openssl pkcs8 -topk8 -nocrypt -in "$out/$1.key" -out "$work/$1.p8"
    softhsm2-util --import "$work/$1.p8" --token "$label" --label "$1" --id "$2" --pin 1234 >/dev/null
  fi
  openssl x509 -in "$out/$1.pem" -outform DER -out "$work/$1.der"
  pkcs11-tool --module "$module" --token-label "$label" --login --pin 1234 \
    --write-object "$work/$1.der" --type cert --id "$2" --label "$1" >/dev/null
}
token_obj client 01 1
token_obj client-branch 02 1
token_obj client-other 03 0
cat >"$out/softhsm/token.env" <<EOF
SOFTHSM2_CONF=$out/softhsm/softhsm2.conf
PKCS11_MODULE=$module
TOKEN_LABEL=$label
USER_PIN=1234
SO_PIN=12345678
EOF

rm -rf "$work"
echo "$stamp" >"$out/.stamp"
echo "test PKI written to $out"
