#!/usr/bin/env bash
# Checks the facts of the test PKI that later tests rely on, with outside tools only.
set -euo pipefail
d=${1:?usage: check-testpki.sh PKIDIR}
fail() { echo "FALHA: $*" >&2; exit 1; }
der_hex() { openssl x509 -in "$d/$1.pem" -outform DER | od -An -v -tx1 | tr -d ' \n'; }

for c in client client-nocnpj client-branch client-other client-accents client-ecpf client-2030; do
  openssl verify -CAfile "$d/ca.pem" -untrusted "$d/issuing-ca.pem" "$d/$c.pem" >/dev/null || fail "$c chain"
  openssl pkcs12 -in "$d/$c.p12" -passin pass:1234 -nokeys -noout 2>/dev/null || fail "$c.p12 password"
done
openssl verify -CAfile "$d/ca.pem" "$d/server.pem" >/dev/null || fail "server chain"
! openssl verify -CAfile "$d/ca.pem" "$d/server-untrusted.pem" >/dev/null 2>&1 || fail "untrusted server verifies"
! openssl verify -CAfile "$d/ca.pem" -untrusted "$d/issuing-ca.pem" "$d/client-expired.pem" >/dev/null 2>&1 \
  || fail "expired client verifies"
! openssl pkcs12 -in "$d/client-otherpass.p12" -passin pass:1234 -noout 2>/dev/null || fail "otherpass opens with 1234"
openssl pkcs12 -in "$d/client-otherpass.p12" -passin pass:outrasenha -noout 2>/dev/null || fail "otherpass password"
! openssl pkcs12 -in "$d/not-pkcs12.p12" -passin pass:1234 -noout 2>/dev/null || fail "not-pkcs12 opens"
openssl x509 -in "$d/issuing-ca.pem" -noout -subject | grep -q 'CN = AC Mavo Teste RFB v5$' || fail "issuer name"

# CNPJ otherName: OID tail 01 03 03, [0] of 16 bytes, OCTET STRING of the 14 digits.
cnpj_hex=$(printf '11222333000181' | od -An -tx1 | tr -d ' \n')
der_hex client | grep -q "010303a010040e$cnpj_hex" || fail "client otherName 2.16.76.1.3.3"
der_hex client-nocnpj | grep -q "010303a010040e$cnpj_hex" || fail "nocnpj otherName"
cpf_hex=$(printf '0101198012345678909' | od -An -tx1 | tr -d ' \n')
der_hex client-ecpf | grep -q "010301a0350433$cpf_hex" || fail "e-CPF otherName 2.16.76.1.3.1"
# notAfter of client-2030 is a UTCTime (tag 17) "300101000000Z".
der_hex client-2030 | grep -q "170d3330303130313030303030305a" || fail "client-2030 UTCTime"
openssl x509 -in "$d/client-accents.pem" -noout -subject -nameopt utf8,sep_comma_plus | grep -q 'PADARIA SÃO JOÃO LTDA' \
  || fail "accented subject"

# Token: two private keys, three certificates.
set -a; . "$d/softhsm/token.env"; set +a
objs=$(pkcs11-tool --module "$PKCS11_MODULE" --token-label "$TOKEN_LABEL" --login --pin "$USER_PIN" -O 2>/dev/null)
[ "$(grep -c '^Certificate Object' <<<"$objs")" = 3 ] || fail "token certificates"
[ "$(grep -c '^Private Key Object' <<<"$objs")" = 2 ] || fail "token private keys"
echo "1 passed, 0 failed"
