-- Demo company and the settings every demo station reads at start-up.
INSERT IGNORE INTO empresa (idEmpresa, razaoSocial, nomeFantasia, cnpj, ie, im, cnae, crt, codCidade, cidade, uf,
  bairro, logradouro, numero, complemento, cep, tel, email, ambiente, idToken, csc)
VALUES (1, 'MERCADO DEMONSTRACAO LTDA', 'MERCADO DEMO', '11222333000181', '110042490114', '123456', '4711302', 1,
  '3550308', 'SAO PAULO', 'SP', 'CENTRO', 'RUA DAS FLORES', '100', 'LOJA 1', '01001000', '1133334444',
  'contato@mercadodemo.com.br', 2, '000001', 'DEMO-CSC-0000-0000-0000-000000000000');

INSERT IGNORE INTO configuracoes (grupo, chave, valor) VALUES
  ('MYSQL', 'QTDESERV', '1'),
  ('MYSQL', 'IDSERV', '1'),
  ('MYSQL', 'VERSAO_BD', '0'),
  ('QXRT5', 'VERSAOATUAL', '5.0.4.17'),
  ('SAT', 'SAT_TPAMB', '1'),
  ('SAT', 'SAT_REGTRIBISSQN', '5');
