-- Demo company and the shop's shared settings. The station's own values (folders, certificate,
-- devices, which fiscal document the counter issues) are written by the station set-up
-- (tools/democonfig), which knows the data folder and the local stand-ins.
-- Regular tax regime (CRT 3) in São Paulo, homologation environment; the CNPJ is the one of the
-- test PKI's company certificate, so the stand-in authority accepts its signatures. The revenue code,
-- SPED profile, activity and ISS taxation are those "Configurações" shows for a shop without them.
INSERT IGNORE INTO empresa (idEmpresa, razaoSocial, nomeFantasia, cnpj, ie, im, cnae, crt, codCidade, cidade, uf,
  bairro, logradouro, numero, complemento, cep, tel, email, ambiente, idToken, csc, codigoReceita, perfil, tpAtividade, tributacaoIss)
VALUES (1, 'MERCADO DEMONSTRACAO LTDA', 'MERCADO DEMO', '11222333000181', '110042490114', '1234567', '4711302', 3,
  '3550308', 'SAO PAULO', 'SP', 'CENTRO', 'RUA DAS FLORES', '100', 'LOJA 1', '01001000', '1133334444',
  'contato@mercadodemo.com.br', 2, '000001', 'DEMOCSC0000000000000000000000000001', '1210', 'B', '1', 1);

INSERT IGNORE INTO configuracoes (grupo, chave, valor) VALUES
  ('MYSQL', 'QTDESERV', '1'),
  ('MYSQL', 'IDSERV', '1'),
  ('MYSQL', 'VERSAO_BD', '0'),
  ('QXRT5', 'VERSAOATUAL', '5.0.4.17'),
  -- NF-e and NFC-e: the in-process emitter, layout 4.00, a certificate file; the counter's
  -- NFC-e take the operation nature "VENDA AO CONSUMIDOR" and the products' own CFOP.
  ('NFE', 'EMISSORNFE', '0'),
  ('NFE', 'VERSAONFE', '1'),
  ('NFE', 'TIPOCERTIFICADO', '0'),
  -- The notes' moments at São Paulo's offset (the state's table), whatever zone the station's clock runs in.
  ('NFE', 'MODOFUSOHORARIO', '1'),
  ('NFCE', 'NATOP', '1'),
  ('NFCE', 'CFOP', '5102'),
  ('INFOGERAL', 'TPEMISSAO', '1'),
  ('INFOGERAL', 'OBRIGADOSPEDA', 'True'),
  -- The counter: retail prices of table 1 from stock location 1, negative stock refused.
  ('INFOGERAL', 'MODOVENDA', '0'),
  ('INFOGERAL', 'IDPRECOPADRAOVENDA', '1'),
  ('INFOGERAL', 'IDESTOQUEPADRAOVENDA', '1'),
  ('INFOGERAL', 'BLOQUEARESTOQUENEGATIVO', 'True'),
  -- The cash book: the accounts of sales, card fees, reversals, supplies, withdrawals and
  -- expenses, and of what the closing's count finds over or under the register's balance;
  -- supplies come from and withdrawals go to the central register 99. The shift
  -- control is on: the counter asks for an open register, opened from F9 "Abertura de Caixa".
  ('INFOGERAL', 'CODCONTASCAIXAVENDA', '1.01'),
  ('INFOGERAL', 'CODCONTASCAIXATAXACARTAO', '2.02'),
  ('INFOGERAL', 'CODCONTACAIXAESTORNO', '2.03'),
  ('INFOGERAL', 'CODCONTASCAIXASUPRIMENTO', '1.02'),
  ('INFOGERAL', 'CODCONTASCAIXASANGRIA', '2.01'),
  ('INFOGERAL', 'CODCONTASCAIXADESPESA', '2.04'),
  ('INFOGERAL', 'CODCONTASCAIXABATENTRADA', '1.03'),
  ('INFOGERAL', 'CODCONTASCAIXABATSAIDA', '2.05'),
  ('INFOGERAL', 'IDCAIXASUPRIMENTOSANGRIA', '99'),
  -- Freight, third parties' commissions and RT on their own accounts; the natures of NF-e entries and exits.
  ('INFOGERAL', 'CODCONTACAIXAFRETE', '2.06'),
  ('INFOGERAL', 'CODCONTACAIXACOMISSAOTERCEIROS', '2.07'),
  ('INFOGERAL', 'CODCONTASCAIXART', '2.08'),
  ('INFOGERAL', 'NATOPENT', '4'),
  ('INFOGERAL', 'NATOPSAI', '2'),
  ('INFOGERAL', 'TIPOCOMISSAO', '0'),
  ('NFE', 'ESTOQUEPADRAOUSO', '1'),
  ('NFE', 'ESTOQUEPADRAOENT', '1'),
  ('NFE', 'ESTOQUEPADRAOSAIDA', '1'),
  -- The loyalty card is off: no nature nor CFOP of its own ("Sem Nat. Op.").
  ('CARTAOFIDELIDADE', 'NATOP', '-1'),
  ('CARTAOFIDELIDADE', 'CFOP', '-1'),
  -- The shop's support contact on WhatsApp (the main window's button).
  ('INFOGERAL', 'WHATSAPP', '11999990000'),
  ('INFOGERAL', 'CONTROLEDOCAIXA', 'True'),
  -- The release code of discounts and cancellations ("4729", kept in the settings cipher); a
  -- supervisor's password releases too.
  ('INFOGERAL', 'SENHADESCONTO', 'Rã51'),
  -- Card payments: the store code of the card network and the card machine of the TEF client.
  ('TEF', 'CODIGOLOJA', '00000000'),
  ('TEF', 'IDMAQUINETATEF', '1'),
  -- CF-e: homologation, regular regime, layout 0.07, the software house and its signature that
  -- the SAT device is associated with.
  ('SAT', 'SAT_TPAMB', '1'),
  ('SAT', 'SAT_REGTRIB', '1'),
  ('SAT', 'SAT_REGTRIBISSQN', '5'),
  ('SAT', 'SAT_VERSAODADOSENT', '0.07'),
  ('SAT', 'SAT_CNPJSH', '99554010000136'),
  ('SAT', 'ASSINATURA', 'MERCADODEMONSTRACAOASSINATURADOAPLICATIVOCOMERCIAL');
