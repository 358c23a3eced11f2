-- Demo shop: a few products in one stock location, a customer, a seller and a sales plan.
INSERT IGNORE INTO cidades (codCidade, cidade, uf) VALUES ('2304400', 'FORTALEZA', 'CE');
INSERT IGNORE INTO rotas (idRota, nome, taxaEntrega) VALUES (1, 'CENTRO', 5.00);

INSERT IGNORE INTO pessoas (idPessoa, tpCliente, tpVendedor, status, tipo, razaoSocial, nomeFantasia, cpfCnpj,
  logradouro, numero, bairro, codCidade, cep, tel, email, idRota, limiteCredito, comissaoVenda)
VALUES
  (1001, 'S', 'N', 'A', 'F', 'MARIA DE FATIMA SOUSA', 'MARIA DE FATIMA', '52998224725',
   'RUA DAS FLORES', '120', 'CENTRO', '2304400', '60000000', '8532220000', 'maria@exemplo.com.br', 1, 1500.00, 0),
  (1002, 'N', 'S', 'A', 'F', 'JOAO VENDEDOR DA SILVA', 'JOAO', '11144477735',
   'AV. BEIRA MAR', '900', 'MEIRELES', '2304400', '60165000', '85988887777', '', NULL, 0, 2.50);

INSERT IGNORE INTO plano_vendas (idPlanoVenda, nome, ativo, entradaMin, descontoMax, acrescimoMax, juros, comissao,
  intervalo, codTipoPgEnt, codTipoPgPar, baixarEntrada)
VALUES (1, '30/60/90 COM ENTRADA', 'S', 20, 10, 10, 0, 0, '30\\60\\90', '01', '01', 'S');

INSERT IGNORE INTO estoque (idEstoque, descricao) VALUES (1, 'LOJA');

INSERT IGNORE INTO produtos (idProduto, idgrupoProduto, status, ncm, nome, un, codBarras, codCfop, cstICMS, pICMS,
  cstPIS, pPIS, cstCOFINS, pCOFINS, tpManufatura, pesoLiquido, pesoBruto, custo, valVenda)
VALUES
  (1, 1, 'A', '09012100', 'CAFE TORRADO E MOIDO 500G', 'UN', '7890000000017', '5102', '00', 18, '01', 1.65, '01', 7.6, 'T', 0.5, 0.52, 9.80, 17.90),
  (2, 1, 'A', '17019900', 'ACUCAR CRISTAL 1KG', 'UN', '7890000000024', '5102', '00', 18, '01', 1.65, '01', 7.6, 'T', 1, 1.02, 3.10, 5.49),
  (3, 1, 'A', '04012010', 'LEITE INTEGRAL 1L', 'UN', '7890000000031', '5102', '40', 0, '06', 0, '06', 0, 'T', 1, 1.03, 3.50, 5.99),
  (4, 2, 'A', '19052090', 'PAO FRANCES', 'KG', '2000000000046', '5102', '00', 18, '01', 1.65, '01', 7.6, 'P', 1, 1, 8.00, 15.90);

INSERT IGNORE INTO produtos_estoque (idProduto, idEstoque, estoque) VALUES (1, 1, 40), (2, 1, 120), (3, 1, 60), (4, 1, 25);
