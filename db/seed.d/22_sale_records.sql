-- Demo shop: cities of São Paulo, a delivery route, customers (people with CPF, a company with its state
-- registration, one without), the sellers, the supplier and a sales plan.
INSERT IGNORE INTO cidades (codCidade, cidade, uf) VALUES
  ('3550308', 'SAO PAULO', 'SP'), ('3509502', 'CAMPINAS', 'SP'), ('3548500', 'SANTOS', 'SP'),
  ('3547809', 'SANTO ANDRE', 'SP'), ('3552205', 'SOROCABA', 'SP');
INSERT IGNORE INTO rotas (idRota, nome, taxaEntrega) VALUES (1, 'CENTRO', 5.00), (2, 'ZONA SUL', 8.00);

INSERT IGNORE INTO pessoas (idPessoa, tpCliente, tpVendedor, status, tipo, razaoSocial, nomeFantasia, cpfCnpj, rgIe,
  logradouro, numero, complemento, bairro, codCidade, cep, tel, email, idRota, limiteCredito, comissaoVenda)
VALUES
  (1001, 'S', 'N', 'A', 'F', 'MARIA DE FATIMA SOUSA', 'MARIA DE FATIMA', '52998224725', NULL,
   'RUA DAS FLORES', '120', 'APTO 12', 'CENTRO', '3550308', '01001000', '1132220000', 'maria@exemplo.com.br', 1, 1500.00, 0),
  (1003, 'S', 'N', 'A', 'F', 'JOSE CARLOS PEREIRA', 'JOSE CARLOS', '39053344705', NULL,
   'AV. NORTE SUL', '2500', NULL, 'CAMBUI', '3509502', '13025000', '19988887777', 'jose@exemplo.com.br', NULL, 800.00, 0),
  (1004, 'S', 'N', 'A', 'J', 'PADARIA BOM PAO LTDA', 'BOM PAO', '45723074000194', '633194741113',
   'RUA DO PORTO', '45', NULL, 'GONZAGA', '3548500', '11060000', '1332214455', 'compras@bompao.com.br', NULL, 5000.00, 0),
  (1005, 'S', 'N', 'A', 'J', 'CONDOMINIO EDIFICIO SOL NASCENTE', 'EDIFICIO SOL NASCENTE', '04435123000106', 'ISENTO',
   'RUA DAS ACACIAS', '300', NULL, 'JARDIM', '3547809', '09080000', '1144556677', 'sindico@solnascente.com.br', 2, 2000.00, 0),
  (1002, 'N', 'S', 'A', 'F', 'JOAO VENDEDOR DA SILVA', 'JOAO', '11144477735', NULL,
   'AV. PAULISTA', '900', NULL, 'BELA VISTA', '3550308', '01310100', '11988887777', '', NULL, 0, 2.50),
  (1006, 'N', 'S', 'A', 'F', 'ANA PAULA DOS SANTOS', 'ANA PAULA', '27548438923', NULL,
   'RUA AUGUSTA', '1500', NULL, 'CONSOLACAO', '3550308', '01304001', '11977776666', '', NULL, 0, 2.00);
-- The supplier the shop's stock came from.
INSERT IGNORE INTO pessoas (idPessoa, tpCliente, tpVendedor, tpFornecedor, status, tipo, razaoSocial, nomeFantasia, cpfCnpj, rgIe,
  logradouro, numero, bairro, codCidade, cep, tel, email)
VALUES (1010, 'N', 'N', 'S', 'A', 'J', 'DISTRIBUIDORA PAULISTA DE ALIMENTOS LTDA', 'DISTRIBUIDORA PAULISTA', '61365487000109',
  '114653225107', 'AV. DOS ESTADOS', '5000', 'CAPUAVA', '3547809', '09210000', '1143210000', 'vendas@distpaulista.com.br');

INSERT IGNORE INTO plano_vendas (idPlanoVenda, nome, ativo, entradaMin, descontoMax, acrescimoMax, juros, comissao,
  intervalo, codTipoPgEnt, codTipoPgPar, baixarEntrada)
VALUES (1, '30/60/90 COM ENTRADA', 'S', 20, 10, 10, 0, 0, '30\\60\\90', '01', '05', 'S');
