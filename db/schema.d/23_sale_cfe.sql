-- The CF-e a SAT or MF-e device authorised for a counter sale, written and committed alone as soon
-- as the device answers, before the sale is finished: a sale whose finishing then fails keeps the
-- mark, so it is finished with that CF-e or the CF-e is cancelled, and no second one is issued.
-- A table of the point of sale's own, one row per sale; status 'E' issued, 'C' cancelled on the device.
CREATE TABLE IF NOT EXISTS vendas_cfe (
  idVenda BIGINT NOT NULL PRIMARY KEY,
  numSerie BIGINT NOT NULL,
  numCFe INT NOT NULL,
  chave VARCHAR(50) NOT NULL,
  dtEmissao DATE NULL,
  hrEmissao TIME NULL,
  status CHAR(1) NOT NULL DEFAULT 'E'
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
